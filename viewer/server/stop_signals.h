#pragma once
// StopSignals: SIGTERM, SIGINT and SIGHUP turned into a signal on the event loop, so that a logout,
// Ctrl+C or a closed terminal ends the program through its normal clean-up.
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace bookview {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the three signals; one instance per process. When they cannot be
    // installed, isWatching() is false, errorString() says why and the signals keep their defaults.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    bool isWatching() const { return m_watching; }
    QString errorString() const { return m_error; }

signals:
    // On the event loop, once for each arrival (several quick arrivals may come as one).
    void stopRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_watching = false;
    QString m_error;
};

} // namespace bookview
