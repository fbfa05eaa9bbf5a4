#pragma once
#include <QMargins>
#include <QRect>

class QWidget;
class TXMLConfig;

// The main window's bounds at the time the object was made; setup dialogs take
// their size from it.
class TOwnPosition
{
public:
    explicit TOwnPosition(const QWidget* mainForm);
    TOwnPosition(int left, int top, int width, int height);

    // The rule: a tenth of the main window in from its left and top edge, eight
    // tenths of its width and height (integer tenths), negative edges set to 0.
    static QRect PlacementRect(int left, int top, int width, int height);
    QRect PlacementRect() const { return PlacementRect(Left, Top, Width, Height); }

    // Gives the dialog the bounds of the rule; when it is shown it is centred on the
    // screen with that size.
    void PlaceDialog(QWidget* dialog) const;

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The room a window's frame takes around its client area: the frame the window
// system reports, but at least a title bar and thin borders (none for a window
// without frame).
QMargins WindowFrameMargins(const QWidget* window);
// Keeps a window with its frame inside an area (a screen's available area): a
// window larger than the area gets the area's size, as far as its minimum size
// allows; one that was placed by the program is moved inside the area (the top
// left corner wins when the window is still larger). A maximised or full-screen
// window is left alone.
void FitIntoArea(QWidget* window, const QRect& area);
// The same with the available area of the window's screen.
void FitIntoScreen(QWidget* window);
// From now on every window and dialog is fitted into the available area of its
// screen each time it is shown, so that its buttons can be reached on a small screen.
void InstallScreenFit();

// A stored left edge beyond 9/10 of the screen width or left of -100, and a stored
// top edge below the screen height or above -100, are logged and replaced by 1.
void CorrectOffScreenPosition(int& left, int& top, int screenWidth, int screenHeight);

// Restores the main window from the window-position file: maximised for
// "WindowState" 2, otherwise normal with "NormalLeft/Top/Width/Height" (corrected
// when off the screen). Without a file the window is centred and maximised.
void RestoreWindowPosition(QWidget* form, const TXMLConfig& config);
// Writes the current and the restored bounds and the state, then the file.
// False when the file could not be written.
bool SaveWindowPosition(const QWidget* form, TXMLConfig& config);
