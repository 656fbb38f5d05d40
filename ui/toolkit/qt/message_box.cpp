#include "message_box.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QLayout>
#include <QShowEvent>
#include <QTimer>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace tk::qt {
namespace {

// The theme's body text and buttons (skins/theme.xml: font 7, $text,
// $accent, $surface, $border-strong).
const char* const kBoxStyle = R"(
QMessageBox { background: #FFFFFF; }
QMessageBox QLabel { color: #1F2937; }
QMessageBox QPushButton {
  font-family: "WenQuanYi Micro Hei"; font-size: 13px; color: #1F2937;
  background: #F5F7FA; border: 1px solid #CBD2DD; border-radius: 6px;
  min-width: 72px; min-height: 28px; padding: 0 14px;
}
QMessageBox QPushButton:hover { background: #EEF2F7; }
QMessageBox QPushButton:pressed { background: #E2E8F0; }
QMessageBox QPushButton:default { color: #FFFFFF; background: #1F6FEB; border-color: #1F6FEB; }
QMessageBox QPushButton:default:hover { background: #3B82F6; border-color: #3B82F6; }
QMessageBox QPushButton:default:pressed { background: #1A5FD0; border-color: #1A5FD0; }
)";

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Qt's own box sizes its text for a width that leaves a short Chinese
// sentence cut off (about 200 px whatever the text). Here the text decides:
// it is broken into lines of at most the reading width when the box is
// made, and the box takes the size those lines and its buttons need. Qt
// lays the box out again on showing and on some later events; the fit
// follows each time, and once more right after the box has settled.
class FittedMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    Refit();
    QTimer::singleShot(0, this, [this] { Refit(); });
  }
  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    Refit();
  }
  void changeEvent(QEvent* event) override {
    QMessageBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) Refit();
  }

 private:
  void Refit() {
    if (m_fitting || !isVisible()) return;
    m_fitting = true;
    FitToText(this);
    m_fitting = false;
  }
  bool m_fitting = false;
};

QMessageBox* MakeBox(QWidget* owner, const std::u16string& caption, const std::u16string& text, UINT type) {
  auto* box = new FittedMessageBox(owner);
  box->setObjectName(QStringLiteral("messageBox"));
  box->setStyleSheet(QString::fromLatin1(kBoxStyle));
  box->setIcon(IconOf(type));
  box->setWindowTitle(QString::fromStdU16String(caption));
  box->setText(QString::fromStdU16String(text));
  box->setTextFormat(Qt::PlainText);
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    // The theme's body font, on the label itself so that the lines are
    // measured with the font they are painted in.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(14);
    label->setFont(font);
    label->setText(BreakIntoLines(label->text(), QFontMetrics(font), kMessageTextWidth));
  }
  box->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
  QPushButton* yes = nullptr;
  QPushButton* ok = nullptr;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      ok = box->addButton(QMessageBox::Ok);
      box->setEscapeButton(box->addButton(QMessageBox::Cancel));
      box->setDefaultButton(ok);
      break;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      yes = box->addButton(QMessageBox::Yes);
      box->setEscapeButton(box->addButton(QMessageBox::No));
      box->setDefaultButton(yes);
      break;
    default:
      ok = box->addButton(QMessageBox::Ok);
      box->setEscapeButton(ok);
      box->setDefaultButton(ok);
      break;
  }
  box->setProperty("qvYes", QVariant::fromValue<QObject*>(yes));
  box->setProperty("qvOk", QVariant::fromValue<QObject*>(ok));
  return box;
}

int AnswerOf(QMessageBox* box, UINT type) {
  QAbstractButton* clicked = box->clickedButton();
  if (!clicked) return RefusingAnswer(type);
  if (clicked == box->property("qvYes").value<QObject*>()) return IDYES;
  if (clicked == box->property("qvOk").value<QObject*>()) return IDOK;
  return RefusingAnswer(type);
}

// Over its owner when it has one, otherwise over the window in front, so
// the box is seen next to what it is about.
void Present(QMessageBox* box) {
  box->show();
  if (QWidget* owner = box->parentWidget()) {
    const QRect over = owner->window()->frameGeometry();
    QRect r = box->frameGeometry();
    r.moveCenter(over.center());
    box->move(r.topLeft());
  }
  box->raise();
  box->activateWindow();
}

}  // namespace

int RefusingAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: case MB_YESNOCANCEL: return IDNO;
    default: return IDOK;
  }
}

QString BreakIntoLines(const QString& text, const QFontMetrics& metrics, int width) {
  // Closing punctuation stays with the character before it.
  static const QString kNoLineStart = QStringLiteral("，。！？；：、）》」』,.!?;:)");
  QString out;
  QString line;
  for (const QChar c : text) {
    if (c == QLatin1Char('\n')) {
      out += line + c;
      line.clear();
      continue;
    }
    if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width && !kNoLineStart.contains(c)) {
      out += line + QLatin1Char('\n');
      line.clear();
    }
    line += c;
  }
  return out + line;
}

void FitToText(QMessageBox* box) {
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QLayout* layout = box->layout();
  if (!label || !layout) return;
  const QFontMetrics metrics(label->font());
  int natural = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n')))
    natural = std::max(natural, metrics.horizontalAdvance(line));
  // A character's width to spare: rounded advances must not cut the last
  // character off.
  const int width = std::max(kMessageMinTextWidth, natural + metrics.averageCharWidth());
  if (label->wordWrap()) label->setWordWrap(false);
  label->setFixedSize(width, label->sizeHint().height());
  layout->activate();
  const QSize size = layout->totalMinimumSize().expandedTo(layout->totalSizeHint());
  if (box->size() != size) box->setFixedSize(size);
}

int RunMessageBox(QWidget* owner, const std::u16string& caption, const std::u16string& text, UINT type) {
  QPointer<QMessageBox> box = MakeBox(owner, caption, text, type);
  // A loop of our own rather than exec(): exec() would make a box without
  // owner modal to the whole application.
  QEventLoop loop;
  QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
  QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
  Present(box);
  if (box->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (!box) return RefusingAnswer(type);  // its owner went away
  const int answer = AnswerOf(box, type);
  box->hide();
  box->deleteLater();
  return answer;
}

QMessageBox* OpenMessageBox(QWidget* owner, const std::u16string& caption, const std::u16string& text,
                            UINT type, std::function<void(int)> done) {
  QMessageBox* box = MakeBox(owner, caption, text, type);
  // Exactly one answer, also when the owner takes the box with it.
  auto answered = std::make_shared<bool>(false);
  auto finish = [answered, done = std::move(done)](int answer) {
    if (*answered) return;
    *answered = true;
    if (done) done(answer);
  };
  QObject::connect(box, &QDialog::finished, box, [box, type, finish] {
    finish(AnswerOf(box, type));
    box->hide();
    box->deleteLater();
  });
  QObject::connect(box, &QObject::destroyed, [type, finish] { finish(RefusingAnswer(type)); });
  Present(box);
  return box;
}

}  // namespace tk::qt
