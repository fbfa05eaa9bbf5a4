#pragma once
#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

// Finds the one control of a window by its object name, the way a GUI test
// reaches a dialog's widgets. A missing control, or a name two controls share,
// stops the test with a message that names the control and the window, instead
// of a null pointer further on.
//
//   QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);

namespace childfind {

inline const QObject* AsObject(const QObject* object) { return object; }
inline const QObject* AsObject(const QObject& object) { return &object; }
template <typename Owner>
const QObject* AsObject(const std::unique_ptr<Owner>& object) { return object.get(); }
template <typename Owner>
const QObject* AsObject(const std::shared_ptr<Owner>& object) { return object.get(); }

// Reported at once, so the message is seen even where the exception cannot
// travel (a check run from inside an event handler ends the test).
[[noreturn]] inline void Fail(const QString& message)
{
    ADD_FAILURE() << message.toStdString();
    throw std::runtime_error(message.toStdString());
}

inline QString Describe(const QObject* window)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(window->metaObject()->className()),
                                          window->objectName());
}

} // namespace childfind

template <typename Widget, typename Window>
Widget* Child(const Window& window, const QString& name)
{
    const QObject* parent = childfind::AsObject(window);
    if (!parent)
        childfind::Fail(QStringLiteral("no window to look for \"%1\" in").arg(name));
    // Every object of that name counts, whatever its type: two controls of one
    // name make the lookup ambiguous even when only one has the type asked for.
    const QList<QObject*> named = parent->findChildren<QObject*>(name);
    if (named.size() > 1)
        childfind::Fail(QStringLiteral("%1 objects named \"%2\" in %3")
                            .arg(named.size())
                            .arg(name, childfind::Describe(parent)));
    Widget* found = named.isEmpty() ? nullptr : dynamic_cast<Widget*>(named.first());
    if (!found)
        childfind::Fail(QStringLiteral("no %1 named \"%2\" in %3")
                            .arg(QString::fromLatin1(Widget::staticMetaObject.className()), name,
                                 childfind::Describe(parent)));
    return found;
}

template <typename Widget, typename Window>
Widget* Child(const Window& window, const char* name)
{
    return Child<Widget>(window, QString::fromLatin1(name));
}
