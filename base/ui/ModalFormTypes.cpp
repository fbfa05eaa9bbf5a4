/*
 * Sizes and places top-level windows against their screens. TOwnPosition records the main window's
 * bounds, gives a dialog eight tenths of them, and adds a TCentreOnScreen filter that centres the
 * dialog on the main window's screen at each show. InstallScreenFit puts one TScreenFit filter on
 * the application. That filter runs FitIntoScreen on each program-initiated show of a normal
 * window, dialog, sheet or tool window. FitIntoArea then shrinks the window to the available area
 * less WindowFrameMargins, and moves it inside only when the program had placed it.
 * RestoreWindowPosition and SaveWindowPosition read and write the main window's bounds and state
 * through a TXMLConfig.
 */
#include "base/ui/ModalFormTypes.h"

#include "base/Log.h"
#include "base/XMLConfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cmath>

namespace {

// Falls back to the primary screen for a null widget or one without a screen; the result is still
// null when the application has no screen.
QScreen* ScreenOf(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Centres its dialog on the screen each time it is shown, keeping its size.
class TCentreOnScreen : public QObject
{
public:
    // The dialog owns the filter, so it is deleted with the dialog. m_screen is a QPointer: if
    // that screen goes away it reads null, and the dialog's own screen is used instead.
    TCentreOnScreen(QWidget* dialog, QScreen* screen)
        : QObject(dialog)
        , m_screen(screen)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QWidget*>(watched);
            QScreen* screen = m_screen ? m_screen.data() : ScreenOf(dialog);
            if (screen) {
                // Centring the frame rather than the client area centres the whole window; only
                // the position changes. Example: an 800x600 frame on an available area of
                // 1920x1040 at the origin gets its corner at (560,220).
                QRect frame = dialog->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                dialog->move(frame.topLeft());
            }
        }
        // The base result is returned, so the Show event is never swallowed.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QScreen> m_screen;
};

// Fits every window into its screen when it is shown, before it is placed.
class TScreenFit : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous shows come from the window system, not the program, and are left alone. The
        // application-wide filter sees every QObject, so the widget check must come before the
        // cast.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow()) {
                // Menus, tool tips and the like place themselves.
                const Qt::WindowType type = window->windowType();
                if (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool)
                    FitIntoScreen(window);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The number stored as "WindowState". Maximised is tested first, so it wins over minimised.
int StateNumber(const QWidget* form)
{
    if (form->isMaximized())
        return 2;
    if (form->isMinimized())
        return 1;
    return 0;
}

}

// With a null main window all four bounds stay 0, and PlacementRect then gives an empty rectangle
// at 0,0.
TOwnPosition::TOwnPosition(const QWidget* mainForm)
{
    if (mainForm) {
        Left = mainForm->x();
        Top = mainForm->y();
        Width = mainForm->width();
        Height = mainForm->height();
    }
}

TOwnPosition::TOwnPosition(int left, int top, int width, int height)
    : Left(left)
    , Top(top)
    , Width(width)
    , Height(height)
{
}

// Example: main window at (100,50), 1000x700 gives x 200, y 120, size 800x560. A width of 1005
// still gives 800, since the tenth is truncated first. A negative edge is clamped to 0 without
// shrinking the size.
QRect TOwnPosition::PlacementRect(int left, int top, int width, int height)
{
    int x = left + width / 10;
    int y = top + height / 10;
    const int w = (width / 10) * 8;
    const int h = (height / 10) * 8;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return QRect(x, y, w, h);
}

void TOwnPosition::PlaceDialog(QWidget* dialog) const
{
    if (!dialog)
        return;
    const QRect r = PlacementRect();
    dialog->move(r.topLeft());
    dialog->resize(r.size());
    // The filter is looked for first, so placing the same dialog again adds no second filter. The
    // screen is fixed from the main window's centre at this call; screenAt gives null when that
    // centre lies on no screen.
    if (!dialog->findChild<TCentreOnScreen*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect mainRect(Left, Top, Width, Height);
        QScreen* screen = QGuiApplication::screenAt(mainRect.center());
        dialog->installEventFilter(new TCentreOnScreen(dialog, screen));
    }
}

QMargins WindowFrameMargins(const QWidget* window)
{
    if (!window || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // Difference between frame and client geometry; before the window is framed both are equal, so
    // this is zero.
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
    // At least a title bar and thin borders: before the window system has framed
    // the window its frame is not known, and it may frame it more than it said.
    constexpr int cBorder = 4;
    constexpr int cLeastTitleBar = 30;
    // Example: a style title bar of 20 on a window not yet framed gives margins left 4, top 34,
    // right 4, bottom 4.
    const int titleBar = qMax(cLeastTitleBar, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(qMax(known.left(), cBorder), qMax(known.top(), titleBar + cBorder), qMax(known.right(), cBorder),
                    qMax(known.bottom(), cBorder));
}

void FitIntoArea(QWidget* window, const QRect& area)
{
    if (!window || !area.isValid() || window->isMaximized() || window->isFullScreen())
        return;
    const QMargins frame = WindowFrameMargins(window);
    // Example: a 1366x728 area with margins (4,34,4,4) leaves 1358x690 for the client area.
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    // The minimum size is applied last, so it beats the room. A window with a 700-pixel minimum
    // height stays 700 tall even when only 690 is free.
    const QSize size = window->size().boundedTo(room).expandedTo(least);
    if (size != window->size())
        window->resize(size);
    // A window the program did not place is placed by its dialog class or the
    // window system, inside the screen.
    if (!window->testAttribute(Qt::WA_Moved))
        return;
    // A window's x() and y() are its frame's corner, so the frame-grown size is what has to fit.
    const QSize outer = size.grownBy(frame);
    // Clamps one edge so the extent stays in the area; when the extent is larger, the area's start
    // wins. Example: area 0..1366 and outer width 900 clamp x to 0..466, so x 600 becomes 466.
    auto inside = [](int edge, int extent, int areaStart, int areaExtent) {
        if (extent >= areaExtent)
            return areaStart;
        return qBound(areaStart, edge, areaStart + areaExtent - extent);
    };
    const QPoint corner(inside(window->x(), outer.width(), area.x(), area.width()),
                        inside(window->y(), outer.height(), area.y(), area.height()));
    // Moves only on a real change, so no needless move event is sent.
    if (corner != window->pos())
        window->move(corner);
}

void FitIntoScreen(QWidget* window)
{
    QScreen* screen = ScreenOf(window);
    if (screen)
        FitIntoArea(window, screen->availableGeometry());
}

void InstallScreenFit()
{
    // One filter per application. It is a child of the application, so it goes with it; the
    // QPointer then reads null, and a later application gets a new filter.
    static QPointer<TScreenFit> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new TScreenFit;
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

void CorrectOffScreenPosition(int& left, int& top, int screenWidth, int screenHeight)
{
    // Example: width 1920 gives a limit of 1728, so a left edge of 1800 becomes 1. A top edge may
    // reach the full height, and -100 is still accepted on both axes.
    const int rightLimit = int(std::lround(screenWidth * 0.9));
    if (left > rightLimit || left < -100) {
        WriteLog(QStringLiteral("Fenster ausserhalb des Bildschirms: Breite:%1 / Fenster links:%2").arg(screenWidth).arg(left));
        left = 1;
    }
    if (top > screenHeight || top < -100) {
        WriteLog(QStringLiteral("Fenster ausserhalb des Bildschirms: Höhe:%1 / Fenster oben:%2").arg(screenHeight).arg(top));
        top = 1;
    }
}

void RestoreWindowPosition(QWidget* form, const TXMLConfig& config)
{
    if (!form)
        return;
    QScreen* screen = ScreenOf(form);
    // The whole screen, not its available area; a fixed rectangle is used when there is no screen.
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // Without a file the window is centred before being maximised, so its normal bounds are
    // centred when it is later restored.
    if (!config.Exists()) {
        QRect frame = form->frameGeometry();
        frame.moveCenter(screenRect.center());
        form->move(frame.topLeft());
        form->setWindowState(Qt::WindowMaximized);
        return;
    }
    // Defaults to the form's present state. Only 2 is acted on; 1 and 0 both lead to a normal
    // window.
    const int state = config.GetValue(QStringLiteral("WindowState"), StateNumber(form));
    if (state == 2) {
        form->setWindowState(Qt::WindowMaximized);
        return;
    }
    int left = config.GetValue(QStringLiteral("NormalLeft"), 10);
    int top = config.GetValue(QStringLiteral("NormalTop"), 10);
    const int width = config.GetValue(QStringLiteral("NormalWidth"), form->width());
    const int height = config.GetValue(QStringLiteral("NormalHeight"), form->height());
    // The correction only compares against the screen's size, not its origin.
    CorrectOffScreenPosition(left, top, screenRect.width(), screenRect.height());
    // The state is cleared before moving and resizing, so the bounds apply to the normal window.
    form->setWindowState(Qt::WindowNoState);
    form->move(left, top);
    form->resize(width, height);
}

bool SaveWindowPosition(const QWidget* form, TXMLConfig& config)
{
    if (!form)
        return false;
    // The Normal values are the current position and size, whatever the state. The Restored values
    // take normalGeometry when the window is maximised, minimised or full screen.
    config.SetValue(QStringLiteral("NormalLeft"), form->x());
    config.SetValue(QStringLiteral("NormalTop"), form->y());
    config.SetValue(QStringLiteral("NormalWidth"), form->width());
    config.SetValue(QStringLiteral("NormalHeight"), form->height());
    const QRect restored = form->isMaximized() || form->isMinimized() || form->isFullScreen()
                               ? form->normalGeometry()
                               : QRect(form->pos(), form->size());
    config.SetValue(QStringLiteral("RestoredLeft"), restored.x());
    config.SetValue(QStringLiteral("RestoredTop"), restored.y());
    config.SetValue(QStringLiteral("RestoredWidth"), restored.width());
    config.SetValue(QStringLiteral("RestoredHeight"), restored.height());
    config.SetValue(QStringLiteral("WindowState"), StateNumber(form));
    QString error;
    // When writing fails, the file name and error are logged and false is returned. The values set
    // above stay in the config object.
    if (!config.Flush(&error)) {
        WriteLog(QStringLiteral("Fehler in der XML-Datei:") + config.FileName() + QStringLiteral(" ") + error);
        return false;
    }
    return true;
}
