/*
 * Puts the program's icon in the system tray through QSystemTrayIcon and turns each Qt activation
 * into a pair of Win32 mouse messages for the onMouse handler. Show creates the QSystemTrayIcon on
 * first use and connects its activated signal to Activate, which maps the reason through
 * MouseMessages. Hide disconnects the icon and schedules its deletion, so a later Show builds a
 * new one. DefaultAppIcon and WindowIcon each keep their first non-null result in a function-local
 * static, and WindowIcon takes its sizes from DefaultAppIcon.
 */
#include "tray_icon.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QSystemTrayIcon>

#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/win32.h"

namespace tk::qt {
namespace {

// The pair of messages Windows sends for each kind of click.
std::pair<unsigned, unsigned> MouseMessages(QSystemTrayIcon::ActivationReason reason) {
  // Reasons not listed, such as Unknown, give {0, 0}, which Activate treats as nothing to send.
  switch (reason) {
    case QSystemTrayIcon::Trigger: return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case QSystemTrayIcon::Context: return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::DoubleClick: return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::MiddleClick: return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    default: return {0, 0};
  }
}

}  // namespace

QIcon DefaultAppIcon() {
  // The program's icon: the skin folder's app_*.png when installed, else
  // one drawn here.
  static QIcon cached;
  // Once built, the icon is reused, so the skin folder is only read until a non-null icon has been
  // cached.
  if (!cached.isNull()) return cached;
  const QString skins = QString::fromStdU16String(tk::CPaintManagerUI::GetInstancePath()) + QStringLiteral("Skins/");
  QIcon fromSkins;
  // Each existing file adds its size to one QIcon and missing files are skipped, so any one of the
  // three is enough.
  for (const char* name : {"app_32.png", "app_64.png", "app_256.png"})
    if (QFile::exists(skins + QLatin1String(name))) fromSkins.addFile(skins + QLatin1String(name));
  if (!fromSkins.isNull()) return cached = fromSkins;
  QIcon icon;
  // With no skin files, one pixmap is painted for each of these sizes.
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xeb));
    // The half-pixel offset and the size less one keep the antialiased edge inside the pixmap; the
    // corner radius is 24% of the side, about 7.7 for 32.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size * 0.24, size * 0.24);
    // A handset: a thick arc with rounded ends.
    QPen pen(Qt::white, size * 0.16, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // For a 32-pixel icon, m is 8.96, so the arc's box is about 14 pixels square and the pen about
    // 5 pixels wide.
    const qreal m = size * 0.28;
    // Qt angles are in sixteenths of a degree, so the arc starts at 200 degrees and sweeps 140
    // degrees counter-clockwise.
    p.drawArc(QRectF(m, m, size - 2 * m, size - 2 * m), 200 * 16, 140 * 16);
    // The painter is ended before the pixmap is copied into the icon.
    p.end();
    icon.addPixmap(pm);
  }
  return cached = icon;
}

QIcon WindowIcon() {
  static QIcon cached;
  if (!cached.isNull()) return cached;
  const QIcon all = DefaultAppIcon();
  // Only sizes actually present are copied, so a 256-pixel skin image is left out when a smaller
  // size exists.
  const QList<QSize> sizes = all.availableSizes();
  for (int size : {16, 22, 24, 32, 48, 64}) {
    if (sizes.contains(QSize(size, size))) cached.addPixmap(all.pixmap(size, size));
  }
  // If the icon has none of these sizes, for example only app_256.png, one 64-pixel pixmap is
  // taken from it instead.
  if (cached.isNull()) cached.addPixmap(all.pixmap(64, 64));
  return cached;
}

TrayIcon::TrayIcon(std::function<void(unsigned)> onMouse) : onMouse_(std::move(onMouse)) {}

void TrayIcon::Activate(int reason) {
  const auto [down, up] = MouseMessages(static_cast<QSystemTrayIcon::ActivationReason>(reason));
  if (!down) return;
  // A copy: the handler may replace or remove this icon.
  auto onMouse = onMouse_;
  // The down message always comes before the up message, and both go to the handler held at the
  // start.
  if (onMouse) onMouse(down);
  if (onMouse) onMouse(up);
}

TrayIcon::~TrayIcon() { Hide(); }

void TrayIcon::Show(const std::u16string& iconPath, const std::u16string& tip) {
  // The Qt icon is made once and kept until Hide, so later calls only change its image and tip.
  if (!icon_) {
    icon_ = new QSystemTrayIcon();
    QObject::connect(icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { Activate(reason); });
  }
  const QString path = QString::fromStdU16String(iconPath);
  QIcon icon;
  // A missing or unloadable file leaves the icon null, and the program icon is used instead.
  if (!path.isEmpty() && QFile::exists(path)) icon = QIcon(path);
  if (icon.isNull()) icon = DefaultAppIcon();
  icon_->setIcon(icon);
  icon_->setToolTip(QString::fromStdU16String(tip));
  icon_->show();
}

void TrayIcon::SetTip(const std::u16string& tip) {
  if (icon_) icon_->setToolTip(QString::fromStdU16String(tip));
}

void TrayIcon::Hide() {
  if (!icon_) return;
  // Every connection from the icon is cut first, so no activation still waiting in Qt reaches
  // Activate after Hide.
  QObject::disconnect(icon_, nullptr, nullptr, nullptr);
  icon_->hide();  // out of the tray at once
  icon_->deleteLater();
  icon_ = nullptr;
}

QRect TrayIcon::Geometry() const { return icon_ ? icon_->geometry() : QRect(); }

bool TrayIcon::IsShown() const { return icon_ && icon_->isVisible(); }

bool TrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace tk::qt
