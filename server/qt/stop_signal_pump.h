#pragma once
// StopSignalPump: the stop signals on a Qt event loop (the window program's and the preview's). Each
// SIGTERM, SIGINT or SIGHUP calls `stopped` there, so that a logout, Ctrl+C or a closed terminal ends the
// program through its normal clean-up rather than in the middle of whatever it was doing.
#include "server/stop_signals.h"

#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace quillary::server {

class StopSignalPump {
public:
    // `stopped` gets each signal's number, once for each arrival (several quick arrivals may come as one).
    explicit StopSignalPump(std::function<void(int signalNumber)> stopped) : m_stopped(std::move(stopped)) {}

    // Installs the handlers for the three signals; one instance per process. Fails with the system's
    // reason when they cannot be installed; the signals then keep their defaults.
    Result<void, QString> start() {
        if (const auto watching = m_signals.start(); !watching)
            return Error{QString::fromStdString(watching.error())};
        if (!m_notifier) {
            m_notifier = std::make_unique<QSocketNotifier>(m_signals.descriptor(), QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
                for (const int number : m_signals.take())
                    m_stopped(number);
            });
        }
        return {};
    }

private:
    std::function<void(int)> m_stopped;
    StopSignals m_signals;
    std::unique_ptr<QSocketNotifier> m_notifier; // destroyed before the signals it reads
};

} // namespace quillary::server
