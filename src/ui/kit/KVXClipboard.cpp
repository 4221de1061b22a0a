/*
 * Wraps one Qt clipboard behind the clipboard interface and keeps a process-wide instance in a
 * function-local static, made on first request. Reads hand back trimmed text only when it starts
 * with "kvx". Every call is a no-op, or returns an empty result, when no clipboard service was
 * found.
 */
#include "ui/kit/KVXClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {
TKVXPtr<IKVXClipboard>& Instance() {
  static TKVXPtr<IKVXClipboard> instance;
  return instance;
}
}  // namespace

TKVXClipboard::TKVXClipboard(QClipboard* AService)
    : FService(AService ? AService : (qGuiApp ? QGuiApplication::clipboard() : nullptr)) {
  if (!FService) UtilsLogDebug(this, "ClipboardService not supported");
}

std::string TKVXClipboard::GetText() {
  if (!FService) return {};
  const QMimeData* data = FService->mimeData();
  if (!data || !data->hasText()) return {};
  const std::string text = data->text().trimmed().toStdString();
  // rfind at position 0 tests only the prefix: "  kvxabc " gives "kvxabc", while "abc" gives an
  // empty string.
  return text.rfind("kvx", 0) == 0 ? text : std::string();
}

void TKVXClipboard::SetText(const std::string& AValue) {
  if (FService) FService->setText(QString::fromStdString(AValue));
}

void TKVXClipboard::Clear() {
  if (FService) FService->setText(QString());
}

TKVXPtr<IKVXClipboard> TKVXClipboard::GetInstance() {
  TKVXPtr<IKVXClipboard>& instance = Instance();
  if (!instance) instance = MakeKVX<TKVXClipboard>();
  return instance;
}

void TKVXClipboard::ReleaseInstance() { Instance() = nullptr; }

}  // namespace kvx
