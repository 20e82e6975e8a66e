// The peer of the eBook's launch: a bare QWebEngineView that loads a page, at the size of the book's
// default window, and nothing else. With QUILLARY_TRACE_START=1 it writes the same kind of lines as the
// book (launch_to_paint.sh shows them). Usage: bare_web_view FILE|URL
#include "server/start_trace.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace {

void trace(const char* step) {
    quillary::server::traceStart("bare", step);
}

} // namespace

int main(int argc, char** argv) {
    trace("started");
    QApplication app(argc, argv);
    trace("application made");
    if (argc < 2)
        return 2;
    QWebEngineView view;
    trace("view made");
    QObject::connect(view.page(), &QWebEnginePage::loadingChanged, [](const QWebEngineLoadingInfo& info) {
        trace(info.status() == QWebEngineLoadingInfo::LoadStartedStatus ? "load started" : "load ended");
    });
    view.resize(1024, 740);
    const QString page = QString::fromLocal8Bit(argv[1]);
    view.load(page.contains(QLatin1String("://")) ? QUrl(page) : QUrl::fromLocalFile(page));
    trace("page asked for");
    view.show();
    trace("shown");
    return app.exec();
}
