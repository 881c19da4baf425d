// A small Qt Widgets application the Linux adapter tests drive: it reports every input event it
// receives on stdout, one line each, and offers widgets with known names, a known pattern and,
// on request, a large tree or a modal dialog.
//
//   nuvrel-probe [--title T] [--buttons N] [--pattern] [--dialog] [--double-click-ms N]
//                [--trap freeze|exit]
//
// Lines: "ready", "press left|right X Y", "double left X Y", "wheel DY", "key MODS KEY",
// "text UTF8", "clicked NAME", "armed".
//
// With --trap, a "Probe trap" element sits two containers deep. Once SIGUSR1 has armed it, the
// next question about its state stops the whole process (freeze) or ends it (exit): the
// application stops in the middle of a reader's walk, after the elements above it were read.

#include <unistd.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <csignal>
#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString buttonName(Qt::MouseButton b) {
    return b == Qt::RightButton ? "right" : b == Qt::LeftButton ? "left" : "other";
}

class Pad : public QWidget {
  public:
    Pad() {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(300, 150);
        setAccessibleName("Probe pad");
        setAutoFillBackground(true);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        setFocus();
        auto p = e->globalPosition().toPoint();
        say(QString("press %1 %2 %3").arg(buttonName(e->button())).arg(p.x()).arg(p.y()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        auto p = e->globalPosition().toPoint();
        say(QString("double %1 %2 %3").arg(buttonName(e->button())).arg(p.x()).arg(p.y()));
    }
    void wheelEvent(QWheelEvent* e) override { say(QString("wheel %1").arg(e->angleDelta().y())); }
    void keyPressEvent(QKeyEvent* e) override {
        QStringList mods;
        if (e->modifiers() & Qt::ControlModifier) mods << "ctrl";
        if (e->modifiers() & Qt::AltModifier) mods << "alt";
        if (e->modifiers() & Qt::ShiftModifier) mods << "shift";
        if (e->modifiers() & Qt::MetaModifier) mods << "meta";
        say(QString("key %1 %2")
                .arg(mods.isEmpty() ? "-" : mods.join('+'))
                .arg(QKeySequence(e->key()).toString()));
    }
};

volatile std::sig_atomic_t trapArmed = 0;
bool trapExits = false;

void armTrap(int) {
    trapArmed = 1;
    static const char line[] = "armed\n";
    [[maybe_unused]] auto written = write(STDOUT_FILENO, line, sizeof line - 1);
}

class TrapAccessible : public QAccessibleWidget {
  public:
    explicit TrapAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QAccessible::State state() const override {
        if (trapArmed) {
            trapArmed = 0;
            if (trapExits) _exit(0);
            raise(SIGSTOP);
        }
        return QAccessibleWidget::state();
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QStringLiteral("Probe trap") : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* trapFactory(const QString&, QObject* object) {
    if (object && object->isWidgetType() && object->objectName() == "probe-trap")
        return new TrapAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Four quadrants of pure colours: red, green / blue, white.
class Pattern : public QWidget {
  public:
    Pattern() {
        setFixedSize(200, 200);
        setAccessibleName("Probe pattern");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, 100, 100, QColor(255, 0, 0));
        p.fillRect(100, 0, 100, 100, QColor(0, 255, 0));
        p.fillRect(0, 100, 100, 100, QColor(0, 0, 255));
        p.fillRect(100, 100, 100, 100, QColor(255, 255, 255));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString title = "Nuvrel Probe";
    int buttons = 0;
    bool pattern = false, dialog = false;
    QString trap;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--title" && i + 1 < args.size())
            title = args[++i];
        else if (args[i] == "--buttons" && i + 1 < args.size())
            buttons = args[++i].toInt();
        else if (args[i] == "--pattern")
            pattern = true;
        else if (args[i] == "--dialog")
            dialog = true;
        else if (args[i] == "--trap" && i + 1 < args.size())
            trap = args[++i];
        else if (args[i] == "--double-click-ms" && i + 1 < args.size())
            app.styleHints()->setMouseDoubleClickInterval(args[++i].toInt());
    }

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    auto* entry = new QLineEdit;
    entry->setAccessibleName("Probe entry");
    QObject::connect(entry, &QLineEdit::textChanged, [](const QString& t) { say("text " + t); });
    layout->addWidget(entry);
    auto* pad = new Pad;
    layout->addWidget(pad);
    auto* check = new QCheckBox("Probe check");
    QObject::connect(check, &QCheckBox::toggled,
                     [](bool on) { say(on ? "clicked check on" : "clicked check off"); });
    layout->addWidget(check);
    auto* button = new QPushButton("Probe button");
    QObject::connect(button, &QPushButton::clicked, [] { say("clicked button"); });
    layout->addWidget(button);
    if (pattern) layout->addWidget(new Pattern);
    if (buttons > 0) {
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        const int columns = 30;
        for (int i = 0; i < buttons; ++i) {
            auto* b = new QPushButton(QString("B%1").arg(i));
            b->setFixedSize(40, 22);
            grid->addWidget(b, i / columns, i % columns);
        }
        layout->addLayout(grid);
    }
    if (!trap.isEmpty()) {
        trapExits = trap == "exit";
        QAccessible::installFactory(trapFactory);
        std::signal(SIGUSR1, armTrap);
        auto* nest = new QWidget;
        auto* inner = new QWidget;
        auto* trapWidget = new QWidget;
        trapWidget->setObjectName("probe-trap");
        trapWidget->setMinimumSize(40, 20);
        (new QVBoxLayout(inner))->addWidget(trapWidget);
        (new QVBoxLayout(nest))->addWidget(inner);
        layout->addWidget(nest);
    }
    pad->setFocus();  // keys go to the pad, which reports them
    window.show();
    window.activateWindow();
    QTimer::singleShot(0, [&] {
        say("ready");
        if (!dialog) return;
        auto* d = new QDialog(&window);
        d->setWindowTitle("Probe dialog");
        d->setModal(true);
        auto* dl = new QVBoxLayout(d);
        dl->addWidget(new QLabel("A modal question"));
        dl->addWidget(new QPushButton("Dialog OK"));
        d->show();
        say("dialog");
    });
    return app.exec();
}
