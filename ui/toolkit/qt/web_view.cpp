/*
 * Loads a web view widget from a shared library beside the executable and places it in a host
 * window when it is needed. LoadModule resolves the library's creation function once per process
 * and caches the result, failure included. WebView keeps the requested URL in url_ and applies it
 * whenever a view exists. Navigate applies it at once; otherwise Place creates the view the first
 * time it is shown with a non-empty rectangle and then loads the pending URL.
 */
#include "web_view.h"

#include <QFileInfo>
#include <QLibrary>
#include <QUrl>

#include <cstdio>

#include "storage/program_folder.h"

namespace tk::qt {
namespace {

using CreateFn = QWidget* (*)(QWidget*);

// Beside the executable.
QString ModulePath() {
  return QString::fromStdString(qv::ExecutableFolder()) + QStringLiteral("libqv_web_view.so");
}

CreateFn LoadModule() {
  static CreateFn create = nullptr;
  static bool tried = false;
  // Failure is cached too: after a first miss, later calls return null without trying the library
  // again.
  if (tried) return create;
  tried = true;
  // Kept loaded for the rest of the process: the engine cannot be unloaded.
  auto* lib = new QLibrary(ModulePath());
  create = reinterpret_cast<CreateFn>(lib->resolve("qv_create_web_view"));
  if (!create) std::fprintf(stderr, "web view unavailable: %s\n", qPrintable(lib->errorString()));
  return create;
}

}  // namespace

WebView::WebView(QWidget* window) : window_(window) {}

WebView::~WebView() { delete view_.data(); }

bool WebView::Available() { return QFileInfo::exists(ModulePath()); }

void WebView::Navigate(const QString& url) {
  url_ = url;
  // The flag is cleared first, so that when there is no view yet, the next Place loads this URL.
  loadedUrl_ = false;
  if (view_) {
    view_->setProperty("url", QUrl::fromUserInput(url_));
    loadedUrl_ = true;
  }
}

void WebView::Create() {
  // A view is created only once and only with a host window; if the module is missing, view_ stays
  // null and LoadModule answers later tries from its cache.
  if (view_ || !window_) return;
  CreateFn create = LoadModule();
  if (!create) return;
  view_ = create(window_);
}

void WebView::Place(const QRect& rect, bool visible) {
  // A hidden or empty placement never creates the view, so the library is not loaded until the
  // view is first needed on screen.
  if (visible && !view_ && !rect.isEmpty()) Create();
  if (!view_) return;
  view_->setGeometry(rect);
  view_->setVisible(visible && !rect.isEmpty());
  if (!loadedUrl_ && !url_.isEmpty()) {
    view_->setProperty("url", QUrl::fromUserInput(url_));
    loadedUrl_ = true;
  }
}

}  // namespace tk::qt
