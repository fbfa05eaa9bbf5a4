/*
 * Translates the captions, titles, tool tips, menu entries and header texts of widgets at run time
 * through QCoreApplication::translate. A text is looked up in the contexts of the program's own
 * classes holding the widget, then in the shared context. TranslateIn then tries it trimmed,
 * without colon or accelerator, as a placeholder template from the embedded .po table, line by
 * line, and as label plus value. The installed event filter translates widgets when polished, at a
 * window's first showing and before a changed caption is painted. A proxy style draws combo
 * entries translated without changing them.
 */
#include "base/ui/FormTranslator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The classes of the program's own windows and frames that hold the object,
// innermost first, and the shared context last.
QList<QByteArray> Contexts(const QObject* owner)
{
    // Only class names made of 'T' followed by a capital count, and each one only once. For
    // example, a QLabel inside TFoo inside TMain gives TFoo, TMain and then the shared context.
    QList<QByteArray> contexts;
    for (const QObject* o = owner; o; o = o->parent()) {
        const QByteArray name = o->metaObject()->className();
        if (name.size() > 1 && name.at(0) == 'T' && QChar::isUpper(name.at(1)) && !contexts.contains(name))
            contexts << name;
    }
    contexts << TFormTranslator::SharedContext;
    return contexts;
}

// The entry for the text, or a null string when there is none.
QString Lookup(const QList<QByteArray>& contexts, const QString& text)
{
    const QByteArray source = text.toUtf8();
    for (const QByteArray& context : contexts) {
        // translate returns the source unchanged when there is no entry, so only a different
        // result counts as found.
        const QString english = QCoreApplication::translate(context.constData(), source.constData());
        if (english != text)
            return english;
    }
    // A null string means "no entry", which callers tell apart from an empty translation.
    return QString();
}

// An entry with placeholders ("Seite %1 von %2"): a text built from it is
// recognised by the pattern and translated with its values put back in.
struct TTemplate {
    QByteArray Context;
    QString Source;
    QRegularExpression Pattern;
    QList<int> Numbers;  // the placeholder of each captured value
};

// Turns \n, \r and \t into their control characters and keeps any other escaped character as it is
// (\" gives "). A backslash at the very end stays.
QString Unescaped(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\') || i + 1 >= text.size()) {
            result += text.at(i);
            continue;
        }
        const QChar c = text.at(++i);
        result += c == QLatin1Char('n') ? QChar('\n') : c == QLatin1Char('r') ? QChar('\r') : c == QLatin1Char('t') ? QChar('\t') : c;
    }
    return result;
}

// The entries with placeholders, read once from the embedded translation table.
const QList<TTemplate>& Templates()
{
    // Parsed once. A missing file gives an empty list, and then no template ever matches.
    static const QList<TTemplate> templates = [] {
        QList<TTemplate> list;
        QFile file(QStringLiteral(":/translations/corrant.en.po"));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        // Matches a keyword line and also a bare quoted continuation line.
        static const QRegularExpression quoted(QStringLiteral("^(msgctxt|msgid|msgstr)?\\s*\"(.*)\"\\s*$"));
        static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
        QString keyword, context, id;
        auto finish = [&] {
            // Only ids with a %1 to %9 placeholder become templates.
            if (id.isEmpty() || !placeholder.match(id).hasMatch())
                return;
            TTemplate t;
            // Only the part of msgctxt before the first '|' is the context.
            t.Context = context.section(QLatin1Char('|'), 0, 0).toUtf8();
            t.Source = id;
            QString pattern = QStringLiteral("^");
            qsizetype last = 0;
            for (auto it = placeholder.globalMatch(id); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // "Seite %1 von %2" gives "^Seite (.*?) von (.*?)$" with Numbers 1, 2. The fixed
                // parts are escaped, and each placeholder becomes a lazy capture.
                pattern += QRegularExpression::escape(id.mid(last, m.capturedStart() - last)) + QStringLiteral("(.*?)");
                t.Numbers << m.captured(1).toInt();
                last = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(id.mid(last)) + QStringLiteral("$");
            // Lets a captured value span line breaks.
            t.Pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
            list << t;
        };
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = quoted.match(line);
            if (!m.hasMatch())
                continue;
            // A new keyword ends the previous string. msgstr closes the entry with the context and
            // id collected so far, and the msgstr text itself is never collected.
            if (!m.captured(1).isEmpty()) {
                if (m.captured(1) == QLatin1String("msgctxt"))
                    context.clear();
                if (m.captured(1) == QLatin1String("msgstr"))
                    finish();
                keyword = m.captured(1);
                if (keyword == QLatin1String("msgid"))
                    id.clear();
            }
            // Continuation lines add to whichever of context or id was opened last.
            if (keyword == QLatin1String("msgctxt"))
                context += Unescaped(m.captured(2));
            else if (keyword == QLatin1String("msgid"))
                id += Unescaped(m.captured(2));
        }
        return list;
    }();
    return templates;
}

// Declared ahead because template values and line parts are translated recursively.
QString TranslateIn(const QList<QByteArray>& contexts, const QString& text);

QString LookupTemplate(const QList<QByteArray>& contexts, const QString& text)
{
    // A text without a blank never reaches the template search.
    if (!text.contains(QLatin1Char(' ')))
        return QString();
    // Where several entries fit, the one with the most fixed text is meant
    // ("... übersteuert Kurs:%4" rather than "... Kurs:%4").
    auto fixed = [](const TTemplate& t) { return t.Source.size() - 2 * t.Numbers.size(); };
    const TTemplate* best = nullptr;
    QRegularExpressionMatch m;
    for (const TTemplate& t : Templates()) {
        // Templates of other contexts are skipped, and so is any with no more fixed text than the
        // current best, so of two equal ones the first is kept.
        if (!contexts.contains(t.Context) || (best && fixed(*best) >= fixed(t)))
            continue;
        QRegularExpressionMatch match = t.Pattern.match(text);
        if (match.hasMatch()) {
            best = &t;
            m = match;
        }
    }
    if (best) {
        const TTemplate& t = *best;
        const QString english = QCoreApplication::translate(t.Context.constData(), t.Source.toUtf8().constData());
        // A template without a translation counts as no entry.
        if (english == t.Source)
            return QString();
        QString result;
        qsizetype last = 0;
        static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
        // The translation may order the placeholders differently. For source "%2 von %1" (Numbers
        // 2, 1) and translation "%1 of %2", %1 is found at index 1 and takes capture 2.
        for (auto it = placeholder.globalMatch(english); it.hasNext();) {
            const QRegularExpressionMatch p = it.next();
            result += english.mid(last, p.capturedStart() - last);
            const qsizetype index = t.Numbers.indexOf(p.captured(1).toInt());
            // A value may be a message of its own ("... konnte nicht gespeichert werden: %2").
            result += index >= 0 ? TranslateIn(contexts, m.captured(int(index) + 1)) : p.captured(0);
            last = p.capturedEnd();
        }
        return result + english.mid(last);
    }
    return QString();
}

// Texts without any letter, such as numbers or dates, come back unchanged without a lookup.
bool HasLetter(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

QString TranslateIn(const QList<QByteArray>& contexts, const QString& text)
{
    if (!HasLetter(text))
        return text;
    QString found = Lookup(contexts, text);
    if (!found.isNull())
        return found;
    // Surrounding blanks stay as they are.
    const QString core = text.trimmed();
    if (core.size() != text.size()) {
        const QString english = TranslateIn(contexts, core);
        if (english != core) {
            const qsizetype lead = text.indexOf(core);
            return text.left(lead) + english + text.mid(lead + core.size());
        }
        // An untranslatable trimmed text ends the search; none of the later forms are tried for
        // it.
        return text;
    }
    // A caption with its field's colon, or with an accelerator.
    if (text.endsWith(QLatin1Char(':')) && text.size() > 1) {
        const QString english = TranslateIn(contexts, text.chopped(1).trimmed());
        if (english != text.chopped(1).trimmed())
            return english + QLatin1Char(':');
    }
    if (text.contains(QLatin1Char('&'))) {
        QString plain = text;
        // "&&" is parked as \x01 so that it survives removing the accelerator '&' and comes back
        // as a single '&'. "&Speichern" is looked up as "Speichern", and the result has no
        // accelerator.
        plain.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        plain.replace(QChar(1), QLatin1Char('&'));
        if (plain != text) {
            found = Lookup(contexts, plain);
            if (!found.isNull())
                return found;
        }
    }
    found = LookupTemplate(contexts, text);
    if (!found.isNull())
        return found;
    // A text of several lines: as one line (a caption wrapped to fit its button),
    // else line by line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    if (text.contains(lineBreak)) {
        // First the lines are tried joined by single blanks.
        found = Lookup(contexts, text.simplified());
        if (!found.isNull())
            return found;
        QString result;
        qsizetype last = 0;
        // Otherwise each line is translated on its own, and its break characters are kept.
        for (auto it = lineBreak.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            result += TranslateIn(contexts, text.mid(last, m.capturedStart() - last)) + m.captured(0);
            last = m.capturedEnd();
        }
        return result + TranslateIn(contexts, text.mid(last));
    }
    // A line of a report, its label glued to the value ("UstID:DE123"): the
    // label in English, the value as it stands.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The colon must be neither the first nor the last character. In "UstID:DE123", "UstID" is
    // looked up, and ":DE123" is appended unchanged.
    if (colon > 0 && colon + 1 < text.size()) {
        const QString label = text.left(colon);
        if (HasLetter(label)) {
            found = Lookup(contexts, label);
            if (!found.isNull())
                return found + text.mid(colon);
        }
    }
    return text;
}

template <typename Getter, typename Setter>
void Apply(const QList<QByteArray>& contexts, Getter get, Setter set)
{
    // The setter runs only when the text actually changes.
    const QString text = get();
    const QString english = TranslateIn(contexts, text);
    if (english != text)
        set(english);
}

// The caption of a label, a button or a group box: what a paint shows of it.
QString OwnText(const QWidget* w)
{
    // Other widgets give an empty text, which the paint hook skips.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    return QString();
}

// Draws the entries of a combo box (the shown one and those of its list) in the
// interface's language; the box itself keeps its entries.
class TTranslatingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Only non-combo widgets and other elements pass straight through. The option is copied,
        // so the box's own entries and currentText stay untranslated.
        if (widget && qobject_cast<const QComboBox*>(widget)) {
            if (element == CE_ComboBoxLabel)
                if (const auto* o = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
                    QStyleOptionComboBox shown(*o);
                    shown.currentText = TFormTranslator::ShownItemText(widget, o->currentText);
                    QProxyStyle::drawControl(element, &shown, painter, widget);
                    return;
                }
            if (element == CE_MenuItem)
                if (const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                    QStyleOptionMenuItem shown(*o);
                    shown.text = TFormTranslator::ShownItemText(widget, o->text);
                    QProxyStyle::drawControl(element, &shown, painter, widget);
                    return;
                }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        // Popup entries are measured with the translated text, so the list is wide enough for what
        // is drawn.
        if (type == CT_MenuItem && widget && qobject_cast<const QComboBox*>(widget))
            if (const auto* o = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem shown(*o);
                shown.text = TFormTranslator::ShownItemText(widget, o->text);
                return QProxyStyle::sizeFromContents(type, &shown, size, widget);
            }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

void TranslateAction(const QList<QByteArray>& contexts, QAction* action)
{
    // The property keeps an action from being translated twice, since it may be reached through
    // several menus and buttons.
    if (!action || action->property("bwTranslated").toBool())
        return;
    action->setProperty("bwTranslated", true);
    Apply(contexts, [action] { return action->text(); }, [action](const QString& t) { action->setText(t); });
    // An action that opens a submenu also gets that menu's title translated.
    if (QMenu* menu = action->menu())
        Apply(contexts, [menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); });
}
}

QString TFormTranslator::Translate(const QObject* owner, const QString& text)
{
    return TranslateIn(Contexts(owner), text);
}

QString TFormTranslator::TranslateMessage(const QString& text)
{
    // Only the shared context is searched, since there is no owner to give class contexts.
    return TranslateIn({SharedContext}, text);
}

namespace {
const char* const DataProperty = "bwData";
}

// A widget marked this way is skipped by TranslateWidget and ShownItemText. Its children are still
// checked on their own.
void TFormTranslator::KeepAsData(QWidget* widget)
{
    if (widget)
        widget->setProperty(DataProperty, true);
}

bool TFormTranslator::IsData(const QWidget* widget)
{
    return widget && widget->property(DataProperty).toBool();
}

QString TFormTranslator::ShownItemText(const QWidget* combo, const QString& text)
{
    const auto* box = qobject_cast<const QComboBox*>(combo);
    // Editable boxes hold user text and are drawn as they stand.
    if (!box || box->isEditable() || IsData(box))
        return text;
    return Translate(box, text);
}

void TFormTranslator::TranslateWidget(QWidget* w)
{
    if (!w || IsData(w))
        return;
    const QList<QByteArray> contexts = Contexts(w);
    // The title is translated only for windows, and the tool tip for every widget.
    if (w->isWindow())
        Apply(contexts, [w] { return w->windowTitle(); }, [w](const QString& t) { w->setWindowTitle(t); });
    Apply(contexts, [w] { return w->toolTip(); }, [w](const QString& t) { w->setToolTip(t); });
    if (auto* label = qobject_cast<QLabel*>(w)) {
        Apply(contexts, [label] { return label->text(); }, [label](const QString& t) { label->setText(t); });
    } else if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->defaultAction()) {
        TranslateAction(contexts, tool->defaultAction());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        Apply(contexts, [button] { return button->text(); }, [button](const QString& t) { button->setText(t); });
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        Apply(contexts, [box] { return box->title(); }, [box](const QString& t) { box->setTitle(t); });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            Apply(contexts, [tabs, i] { return tabs->tabText(i); }, [tabs, i](const QString& t) { tabs->setTabText(i, t); });
            Apply(contexts, [tabs, i] { return tabs->tabToolTip(i); },
                  [tabs, i](const QString& t) { tabs->setTabToolTip(i, t); });
        }
    } else if (auto* toolBox = qobject_cast<QToolBox*>(w)) {
        for (int i = 0; i < toolBox->count(); ++i)
            Apply(contexts, [toolBox, i] { return toolBox->itemText(i); },
                  [toolBox, i](const QString& t) { toolBox->setItemText(i, t); });
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        Apply(contexts, [menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); });
        for (QAction* action : menu->actions())
            TranslateAction(contexts, action);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        Apply(contexts, [edit] { return edit->placeholderText(); },
              [edit](const QString& t) { edit->setPlaceholderText(t); });
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            Apply(contexts, [item] { return item->text(); }, [item](const QString& t) { item->setText(t); });
        }
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (QTableWidgetItem* item = table->horizontalHeaderItem(c))
                Apply(contexts, [item] { return item->text(); }, [item](const QString& t) { item->setText(t); });
    } else if (auto* view = qobject_cast<QTableView*>(w)) {
        if (auto* model = qobject_cast<QStandardItemModel*>(view->model()))
            for (int c = 0; c < model->columnCount(); ++c)
                if (QStandardItem* item = model->horizontalHeaderItem(c))
                    Apply(contexts, [item] { return item->text(); }, [item](const QString& t) { item->setText(t); });
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        if (QTreeWidgetItem* header = tree->headerItem())
            for (int c = 0; c < header->columnCount(); ++c)
                Apply(contexts, [header, c] { return header->text(c); },
                      [header, c](const QString& t) { header->setText(c, t); });
    }
}

void TFormTranslator::TranslateTree(QWidget* widget)
{
    if (!widget)
        return;
    TranslateWidget(widget);
    // findChildren is recursive, so every descendant is visited.
    for (QWidget* child : widget->findChildren<QWidget*>())
        TranslateWidget(child);
}

bool TFormTranslator::eventFilter(QObject* watched, QEvent* event)
{
    // Polish comes before a widget's first showing.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        TranslateWidget(static_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // A widget polished early (a grid measuring its columns) may get its texts
        // after that: the window's first showing translates it once more.
        auto* window = static_cast<QWidget*>(watched);
        // The property limits this to each window's first showing.
        if (window->isWindow() && !window->property("bwShown").toBool()) {
            window->setProperty("bwShown", true);
            TranslateTree(window);
        }
    } else if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        // A caption set while the window is open (a count after a read, a status)
        // is translated before it is painted.
        auto* w = static_cast<QWidget*>(watched);
        static const char* const painted = "bwPainted";
        const QString text = OwnText(w);
        // The last painted caption is stored after translating, so an unchanged caption is not
        // looked up again, while a newly set one differs and gets translated.
        if (!text.isEmpty() && w->property(painted).toString() != text) {
            TranslateWidget(w);
            w->setProperty(painted, OwnText(w));
        }
    }
    // Events are never consumed; the widgets still handle them.
    return false;
}

void InstallFormTranslator()
{
    static QPointer<TFormTranslator> installed;
    // The QPointer blocks a second installation. Because the filter is parented to qApp, a later
    // application gets a new one. Nothing happens before an application exists.
    if (installed || !qApp)
        return;
    SetShownTextTranslator(&TFormTranslator::Translate);
    installed = new TFormTranslator;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
    // Only a widget application gets the style: a fresh instance of its current style, wrapped in
    // the proxy. If that style cannot be created, the style stays as it is.
    if (auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance()))
        if (QStyle* base = QStyleFactory::create(widgets->style()->name()))
            widgets->setStyle(new TTranslatingStyle(base));
}
