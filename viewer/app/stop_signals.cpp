#include "viewer/app/stop_signals.h"

#include <QSocketNotifier>

namespace quillary::viewer {

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (!m_signals.isWatching())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_signals.descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        for (const int number : m_signals.take())
            emit stopRequested(number);
    });
}

StopSignals::~StopSignals() = default;

} // namespace quillary::viewer
