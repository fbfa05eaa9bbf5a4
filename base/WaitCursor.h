#pragma once

// Hourglass for the lifetime of the object, where a GUI exists; without one
// (console runs, the service) it does nothing.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

    // Gives the cursor back early (before a message box); later calls and the
    // destructor then leave the cursor alone.
    void Restore();

private:
    bool m_set = false;
};
