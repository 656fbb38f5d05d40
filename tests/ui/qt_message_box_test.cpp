// Message boxes on the Qt backend, on a real display: every text the phone
// shows is whole inside its box, a box stays above the window it belongs
// to when that window is brought forward, and the main window can be used
// while a box without owner waits for its answer, the offers page's
// browser shown for the first time included.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ui/account/main_meun.h"
#include "ui/main/qvui.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/headless/driver.h"
#include "ui/toolkit/keep_until_exit.h"
#include "ui/toolkit/platform.h"
#include "ui/toolkit/qt/message_box.h"
#include "ui/toolkit/qt/qt_backend.h"
#include "ui/toolkit/toolkit.h"

namespace {

bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

void Backend() {
  if (tk::qt::CurrentQtPlatform()) return;
  tk::CPaintManagerUI::SetInstancePath(u"" QV_BIN_DIR "/");
  tk::qt::InstallQtPlatform();
}

bool PumpUntil(const std::function<bool()>& pred, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > ms) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

QMessageBox* OpenBox(const QString& text) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().remove(QLatin1Char('\n')) == text)
      return box;
  return nullptr;
}

std::string Xdo(const std::string& args) {
  std::string out;
  if (FILE* p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// A real click at a screen point, once the X server has the pointer there.
void RealClick(QPoint p) {
  Xdo("mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()));
  PumpUntil([&] { return QCursor::pos() == p; }, 5000);
  Xdo("click 1");
  QElapsedTimer t;
  t.start();
  PumpUntil([&] { return t.elapsed() > 60; }, 1000);
}

// Top-level X windows from the top of the stack down.
std::vector<unsigned long> StackingOrder() {
  std::vector<unsigned long> ids;
  if (FILE* p = popen("xwininfo -root -children 2>/dev/null", "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
      const char* hex = std::strstr(buf, "0x");
      if (hex) ids.push_back(std::strtoul(hex, nullptr, 16));
    }
    pclose(p);
  }
  return ids;
}

// True when `upper` is stacked above `lower` on the X server.
bool Above(unsigned long upper, unsigned long lower) {
  const auto ids = StackingOrder();
  const auto u = std::find(ids.begin(), ids.end(), upper), l = std::find(ids.begin(), ids.end(), lower);
  return u != ids.end() && l != ids.end() && u < l;
}

// Every text the phone shows in a message box.
const char16_t* const kMessageTexts[] = {
    u"网络连接失败", u"请输入用户名", u"请输入密码", u"登录失败", u"手机号码错误", u"密码错误", u"未知错误",
    u"程序运行错误，请联系客服反馈", u"正在通话中，无法切换", u"用户名有非法字符！只能是数字组成",
    u"输入的两次密码不一样，请重新输入", u"系统错误，文本框不存在", u"注册成功", u"注册失败", u"有最新版本，是否升级!",
    u"你确定要退出Velto网络电话软件吗？", u"输入的号码不能大于22位数", u"您当前是体验用户，只能使用回拨功能！",
    u"提交成功！", u"号码错误，请注意本地外地固定电话号码须加区号！", u"账户不存在", u"号码已过期",
    u"您的余额不足，请充值！", u"帐户已被冻结，请联系客服人员!", u"电话不能小于6位号码",
    u"拨打的电话号码有非法字符！请重新输入", u"此号码已在通话中", u"你确认要清空拨打记录表吗？", u"请选择要删除的记录",
    u"确认删除吗？", u"确认要删除吗!", u"请输入联系人姓名！", u"电话号码有非法字符！", u"提交失败，请核实后再提交！",
    u"账户余额不足，不允许改绑", u"签名错误", u"后台程序错误", u"输入的新密码不一相同，请重新输入", u"请选择充值类型!",
    u"请输入充值金额!", u"您输入的充值金额有非法字符!", u"充值卡号格式错误！", u"充值密码格式错误！",
    u"充值卡密码含有非法字符!", u"Velto卡的卡号长度为21位数，请重新输入!", u"Velto卡的密码长度为6位数，请重新输入!",
    u"移动卡的卡号长度为17位数，请重新输入!", u"移动卡的密码长度为18位数，请重新输入!",
    u"联通卡的卡号长度为15位数，请重新输入!", u"联通卡的密码长度为19位数，请重新输入!", u"Velto卡只能用于帐户充值！",
    u"充值卡号或者密码错误！", u"充值帐号错误！", u"充值金额错误！", u"提交失败！", u"未知错误，请联系客服",
    u"提交成功正在处理中，请在2分钟以后查询余额！如果查询未到帐，请联系客服"};

TEST(QtMessageBoxes, EveryMessageTextIsWholeInsideItsBox) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs the display of scripts/with-display";
  Backend();
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  int shot = 0;
  for (const char16_t* raw : kMessageTexts) {
    const std::u16string text(raw);
    const QString qtext = QString::fromStdU16String(text);
    for (tk::UINT type : {tk::MB_OK, tk::MB_YESNO}) {
      int answer = 0;
      tk::MessageBoxParams params;
      params.caption = u"提示";
      params.text = text;
      params.type = type;
      tk::CurrentPlatform().MessageBoxAsync(params, [&](int a) { answer = a; });
      QMessageBox* box = nullptr;
      ASSERT_TRUE(PumpUntil([&] { return (box = OpenBox(qtext)) != nullptr; })) << qtext.toStdString();
      PumpUntil([&] { return box->testAttribute(Qt::WA_Mapped); }, 5000);
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      // Nothing of the text is lost to the line breaks, and every line fits.
      const QFontMetrics metrics(label->font());
      const QStringList lines = label->text().split(QLatin1Char('\n'));
      EXPECT_EQ(lines.join(QString()), qtext);
      for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
      EXPECT_LE(metrics.lineSpacing() * (lines.size() - 1) + metrics.height(), label->height()) << qtext.toStdString();
      EXPECT_LE(label->width(), tk::qt::kMessageTextWidth + metrics.maxWidth()) << qtext.toStdString();
      EXPECT_TRUE(box->rect().contains(label->geometry())) << qtext.toStdString();
      if (type == tk::MB_OK) {
        QDir().mkpath(QStringLiteral(QV_ARTIFACT_DIR));
        box->grab().save(QStringLiteral(QV_ARTIFACT_DIR "/box-%1.png").arg(++shot, 2, 10, QLatin1Char('0')));
      }
      for (QAbstractButton* b : box->buttons()) EXPECT_TRUE(box->rect().contains(b->geometry()));
      EXPECT_TRUE(screen.contains(box->frameGeometry())) << qtext.toStdString();
      // Short texts get a small box; long ones wrap at a reading width.
      EXPECT_LE(box->width(), 600) << qtext.toStdString();
      box->defaultButton()->click();
      ASSERT_TRUE(PumpUntil([&] { return answer != 0; }));
    }
  }
}

class QtMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs the display of scripts/with-display";
    setenv("QV_HOST_API", "127.0.0.9", 1);  // requests fail fast: no service there
    Backend();
    MainMeun::Install();
    main_ = tk::KeepUntilExit(new QVUI());
    main_->phone = u"13800000001";
    theMainWindow = main_;
    main_->mainHwnd =
        main_->Create(nullptr, qv::kProductName, tk::WS_OVERLAPPEDWINDOW | tk::WS_VISIBLE, 0, 40, 40, 300, 550);
    widget_ = tk::qt::WidgetOf(main_->mainHwnd);
    ASSERT_NE(widget_, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return widget_->isVisible() && widget_->testAttribute(Qt::WA_Mapped); }));
    // The first requests fail, and a click may ask a question of its own:
    // every box but the one a test looks at is answered as it comes. The
    // timer runs inside any box's loop, so a box opened in the middle of a
    // pump cannot hold the test up.
    answerer_.setInterval(50);
    QObject::connect(&answerer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || !box->defaultButton() || box == keptBox_) continue;
        if (keptBox_.isNull() && box->text().remove(QLatin1Char('\n')) == kept_) continue;
        box->defaultButton()->click();
      }
    });
    answerer_.start();
  }
  void TearDown() override {
    answerer_.stop();
    if (!main_) return;
    tk::Shell_NotifyIcon(tk::NIM_DELETE, &main_->trayIcon);
    if (main_->IsWindow()) main_->DestroyWindow();
    theMainWindow = nullptr;
    PumpUntil([] { return false; }, 100);
  }

  QPoint ScreenPoint(std::u16string_view name) {
    tk::Point pt;
    tk::CControlUI* c = main_->GetPaintManager()->FindControl(name);
    if (!c || !tk::headless::Driver::ClickPoint(main_, c, &pt)) return {-1, -1};
    const tk::Rect w = main_->GetWindowRect();
    return {w.left + pt.x, w.top + pt.y};
  }

  QVUI* main_ = nullptr;
  QWidget* widget_ = nullptr;
  QTimer answerer_;
  // The box the test answers itself: by its text until it is found.
  QString kept_;
  QPointer<QMessageBox> keptBox_;
};

TEST_F(QtMainWindow, AnOpenBoxStaysAboveTheWindowItBelongsToWhenThatWindowComesForward) {
  kept_ = QStringLiteral("您当前是体验用户，只能使用回拨功能！");
  for (tk::HWND owner : {main_->mainHwnd, static_cast<tk::HWND>(nullptr)}) {
    int answer = 0;
    tk::MessageBoxParams params;
    params.owner = owner;
    params.caption = u"提示";
    params.text = u"您当前是体验用户，只能使用回拨功能！";
    tk::CurrentPlatform().MessageBoxAsync(params, [&](int a) { answer = a; });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = OpenBox(QStringLiteral("您当前是体验用户，只能使用回拨功能！"))) != nullptr; }));
    // Over the main window, the way an incoming call or a callback ring
    // brings it forward.
    box->move(widget_->geometry().center() - box->rect().center());
    PumpUntil([&] { return box->testAttribute(Qt::WA_Mapped); }, 5000);
    main_->ShowWindow(tk::SW_SHOW);
    tk::SetForegroundWindow(main_->mainHwnd);
    QElapsedTimer t;
    t.start();
    PumpUntil([&] { return t.elapsed() > 200; }, 1000);
    EXPECT_TRUE(PumpUntil([&] { return Above(box->winId(), widget_->winId()); }, 5000))
        << (owner ? "owned box" : "box without owner");
    box->defaultButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return answer == tk::IDOK; }));
  }
}

TEST_F(QtMainWindow, EveryTabAndButtonWorksUnderABoxWithoutOwner) {
  const QString text = QStringLiteral("号码错误，请注意本地外地固定电话号码须加区号！");
  kept_ = text;
  int clicks = 0;
  bool answered = false;
  // While the box waits in its loop, a person uses the main window; then
  // answers the box.
  auto usePhoneUnderTheBox = [&] {
    QMessageBox* box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = OpenBox(text)) != nullptr; }));
    keptBox_ = box;  // the same text from a click below is answered
    box->move(widget_->geometry().right() + 20, widget_->geometry().top());
    for (std::u16string_view tab : {u"tab_heade1", u"tab_heade2", u"tab_heade3", u"tab_heade4"}) {
      RealClick(ScreenPoint(tab));
      for (std::u16string_view button :
           {u"nuberBtn1", u"nuberBtn5", u"asterisk", u"call_EditTextDel", u"reCallBtn", u"whetherShowPhoen",
            u"add_mailList_info", u"edit_mailList_info", u"del_mailList_info", u"deleterecord", u"rechargeBtn",
            u"mainuneuBtn", u"logoBtn", u"maxbtn", u"restorebtn"}) {
        const QPoint p = ScreenPoint(button);
        if (p.x() < 0) continue;
        // A click that asks a question of its own gets its default answer
        // from the fixture's answerer.
        RealClick(p);
        ++clicks;
      }
    }
    ASSERT_TRUE(OpenBox(text));
    box->defaultButton()->click();
  };
  // As the callback request does: a box without owner, in its own loop,
  // inside a handler of the main window.
  main_->PostCall([&] {
    QTimer::singleShot(0, usePhoneUnderTheBox);  // runs inside the box's loop
    EXPECT_EQ(tk::MessageBox(nullptr, text.toStdU16String(), u"提示", tk::MB_OK), tk::IDOK);
    answered = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return answered; }, 120000));
  EXPECT_GT(clicks, 20);
  // The offers page was shown under the box: its browser exists.
  if (tk::qt::WebViewAvailable()) {
    const QWidgetList all = QApplication::allWidgets();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](QWidget* w) { return w->objectName() == QStringLiteral("webView"); }));
  }
  EXPECT_TRUE(main_->IsWindow());
  EXPECT_TRUE(widget_->isVisible());
}

}  // namespace
