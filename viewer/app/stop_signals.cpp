/*
 * A socket notifier on the descriptor of m_signals wakes the event loop, and its handler emits
 * stopRequested() for each number taken.
 */
#include "viewer/app/stop_signals.h"

#include <QSocketNotifier>

namespace quillary::viewer {

StopSignals::StopSignals(QObject* parent) : QObject(parent) {}

quillary::Result<void, QString> StopSignals::start() {
    if (const auto watching = m_signals.start(); !watching)
        return quillary::Error{QString::fromStdString(watching.error())};
    if (m_notifier)
        return {};
    m_notifier = std::make_unique<QSocketNotifier>(m_signals.descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        for (const int number : m_signals.take())
            emit stopRequested(number);
    });
    return {};
}

// Defined here because the unique_ptr needs the full QSocketNotifier type to delete it.
StopSignals::~StopSignals() = default;

} // namespace quillary::viewer
