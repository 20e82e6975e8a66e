#pragma once
// StopSignals on the window's event loop: SIGTERM, SIGINT and SIGHUP become a Qt signal, so that a
// logout, Ctrl+C or a closed terminal ends the book through its normal clean-up.
#include "server/stop_signals.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace quillary::viewer {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Watches nothing until start().
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // Installs the handlers for the three signals; one instance per process. Fails with the system's
    // reason when they cannot be installed; the signals then keep their defaults.
    quillary::Result<void, QString> start();

signals:
    // On the event loop, once for each arrival (several quick arrivals may come as one).
    void stopRequested(int signalNumber);

private:
    quillary::server::StopSignals m_signals;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quillary::viewer
