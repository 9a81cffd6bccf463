#include "ui/actioncollection.h"

#include "document/recentfilelist.h"

#include "app/texts.h"
#include "platform/physicalkeys.h"
#include "ui/commandtable.h"
#include "ui/icons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace lexoria {

namespace {

int latinKeyOf(const QKeyEvent &event)
{
    return latinLetterOfPhysicalKey(event.nativeScanCode(), event.nativeVirtualKey());
}

// Keys that need no help: Latin letters and the special keys, which carry the
// same code in every layout.
bool keyIsLayoutFree(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return true;
    if (key == Qt::Key_unknown || key == 0)
        return false;
    return key >= Qt::Key_Escape || key < 0x80;
}

// The Russian letter on each Latin letter key (the standard ЙЦУКЕН layout):
// the access keys of the menus are these letters.
QChar cyrillicLetterOnKey(int latinKey)
{
    static const char16_t onKey[26]
        = { u'ф', u'и', u'с', u'в', u'у', u'а', u'п', u'р', u'ш', u'о', u'л', u'д', u'ь', u'т',
              u'щ', u'з', u'й', u'к', u'ы', u'е', u'г', u'м', u'ц', u'ч', u'н', u'я' };
    if (latinKey < Qt::Key_A || latinKey > Qt::Key_Z)
        return {};
    return QChar(onKey[latinKey - Qt::Key_A]);
}

// The first of `actions` (visible and enabled) whose access key is `letter`.
QAction *withAccessKey(const QList<QAction *> &actions, QChar letter)
{
    const int wanted = letter.toUpper().unicode();
    for (QAction *a : actions) {
        if (!a->isVisible() || !a->isEnabled() || a->isSeparator())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == wanted)
            return a;
    }
    return nullptr;
}

} // namespace

ActionCollection::ActionCollection(QObject *parent)
    : QObject(parent)
{
    build();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        installLayoutIndependentShortcuts(*app);
}

ActionCollection::~ActionCollection() = default;

void ActionCollection::build()
{
    QHash<QString, QActionGroup *> groups;
    for (const CommandInfo &info : commandTable()) {
        const bool recent = isRecentFileCommand(info.id);
        if (!info.userIssued() && !recent)
            continue;
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(info.name));
        a->setText(info.menuLabel());
        a->setStatusTip(info.prompt);
        const QString &tip = info.toolTip;
        if (!tip.isEmpty())
            a->setToolTip(tip);
        a->setIcon(pictureIcon(info.picture));
        // Menus of this program show no pictures, only the tool bar does.
        a->setIconVisibleInMenu(false);
        a->setCheckable(info.checkable);
        if (info.group) {
            QActionGroup *&group = groups[QLatin1String(info.group)];
            if (!group) {
                group = new QActionGroup(this);
                group->setObjectName(QLatin1String(info.group));
                group->setExclusive(true);
            }
            group->addAction(a);
        }
        QList<QKeySequence> keys = info.keys;
        // A key the menu item does not name still works: an empty primary
        // key keeps the menu from showing it, the alternate does the work.
        if (info.hasMenuItem() && info.shownKey().isEmpty() && !keys.isEmpty())
            keys.prepend(QKeySequence());
        a->setShortcuts(keys);
        const Command id = info.id;
        connect(a, &QAction::triggered, this, [this, id] { onTriggered(id); });
        m_actions.insert(int(info.id), a);
        m_ordered.append(a);
    }
    setRecentFiles({});
}

QAction *ActionCollection::action(Command id) const
{
    return m_actions.value(int(id), nullptr);
}

QList<QAction *> ActionCollection::actions() const
{
    return m_ordered;
}

void ActionCollection::populateMenuBar(QMenuBar *bar)
{
    for (const MenuNode &node : menuTree()) {
        QMenu *menu = bar->addMenu(node.text);
        menu->setObjectName(QLatin1String(node.objectName));
        connect(menu, &QMenu::aboutToShow, this, &ActionCollection::updateActions);
        fillMenu(menu, node);
    }
    m_anchors.append(bar);
    if (bar->parentWidget())
        addShortcutsTo(bar->window());
}

void ActionCollection::fillMenu(QMenu *menu, const MenuNode &parent)
{
    for (const MenuNode &node : parent.children) {
        switch (node.kind) {
        case MenuNode::Kind::Item:
            menu->addAction(action(node.id));
            break;
        case MenuNode::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuNode::Kind::RecentFiles:
            for (int i = 0; i < RecentFileCount; ++i)
                menu->addAction(action(recentFileCommand(i)));
            break;
        case MenuNode::Kind::Submenu: {
            QMenu *sub = menu->addMenu(node.text);
            sub->setObjectName(QLatin1String(node.objectName));
            connect(sub, &QMenu::aboutToShow, this, &ActionCollection::updateActions);
            fillMenu(sub, node);
            break;
        }
        }
    }
}

QToolBar *ActionCollection::createToolBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("CMD_VIEW_TOOLBAR"));
    bar->setWindowTitle(toolTipText(CMD_VIEW_TOOLBAR));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const Command id : toolBarLayout()) {
        if (id == ToolBarSeparator)
            bar->addSeparator();
        else
            bar->addAction(action(id));
    }
    // A button shows a picture only: a screen reader says its tool tip, and
    // its prompt as the description. Buttons without a menu item (terminal
    // mode, context help) have no other name.
    for (const Command id : toolBarLayout()) {
        QAction *a = id == ToolBarSeparator ? nullptr : action(id);
        if (QWidget *button = a ? bar->widgetForAction(a) : nullptr) {
            const CommandInfo *info = findCommand(id);
            button->setAccessibleName(info && !info->toolTip.isEmpty()
                    ? info->toolTip
                    : QString(a->text()).remove(QLatin1Char('&')));
            button->setAccessibleDescription(a->statusTip());
        }
    }
    m_anchors.append(bar);
    if (parent)
        addShortcutsTo(parent->window());
    return bar;
}

void ActionCollection::addShortcutsTo(QWidget *window)
{
    if (!window)
        return;
    for (QAction *a : std::as_const(m_ordered)) {
        if (!a->shortcuts().isEmpty())
            window->addAction(a); // adding an action twice has no effect
    }
    if (!m_anchors.contains(window))
        m_anchors.append(window);
}

void ActionCollection::setDispatcher(std::function<void(Command)> dispatcher)
{
    m_dispatcher = std::move(dispatcher);
}

void ActionCollection::setStateProvider(std::function<CmdUI(Command)> provider)
{
    // No update here: the window sets the provider before its panes exist.
    m_stateProvider = std::move(provider);
}

void ActionCollection::updateActions()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const Command id = Command(it.key());
        QAction *a = it.value();
        const CmdUI state = m_stateProvider ? m_stateProvider(id) : CmdUI {};
        // A recent-file item without a file (the grayed placeholder) has
        // nothing to open, whatever the route says.
        const bool hasFile = !isRecentFileCommand(id) || a->data().isValid();
        a->setEnabled(state.enabled && hasFile);
        if (a->isCheckable())
            a->setChecked(state.checked);
    }
}

void ActionCollection::onTriggered(Command id)
{
    const QPointer<ActionCollection> self(this);
    if (m_dispatcher)
        m_dispatcher(id);
    if (!self)
        return;
    emit commandTriggered(id);
    if (!self)
        return;
    // A checkable action toggled itself on the way; the route has the say.
    updateActions();
}

void ActionCollection::setRecentFiles(const QStringList &paths)
{
    for (int i = 0; i < RecentFileCount; ++i) {
        QAction *a = action(recentFileCommand(i));
        if (i < paths.size()) {
            a->setText(RecentFileList::menuText(i, paths.at(i)));
            a->setData(paths.at(i));
            a->setVisible(true);
            a->setEnabled(true);
        } else if (i == 0) {
            a->setText(findCommand(recentFileCommand(0))->menuLabel());
            a->setData(QVariant());
            a->setVisible(true);
            a->setEnabled(false);
        } else {
            a->setData(QVariant());
            a->setVisible(false);
            a->setEnabled(false);
        }
    }
}

QStringList ActionCollection::recentFiles() const
{
    QStringList paths;
    for (int i = 0; i < RecentFileCount; ++i) {
        const QVariant path = action(recentFileCommand(i))->data();
        if (path.isValid())
            paths.append(path.toString());
    }
    return paths;
}

void ActionCollection::installLayoutIndependentShortcuts(QApplication &app)
{
    app.removeEventFilter(this);
    app.installEventFilter(this);
}

bool ActionCollection::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (latinAccessKey(watched, *keyEvent))
        return true;
    QAction *match = layoutIndependentMatch(watched, *keyEvent);
    if (!match)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key, so that nothing else takes it as a shortcut; the key
        // press that follows fires the action.
        keyEvent->accept();
        return true;
    }
    // Accepted, or the press would travel on to the parents and fire again.
    keyEvent->accept();
    match->trigger();
    return true;
}

QAction *ActionCollection::layoutIndependentMatch(QObject *receiver, const QKeyEvent &event) const
{
    const Qt::KeyboardModifiers mods = event.modifiers()
        & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier)) || keyIsLayoutFree(event.key()))
        return nullptr;
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !anchoredIn(widget->window()))
        return nullptr;
    const int latin = latinKeyOf(event);
    if (!latin)
        return nullptr;
    const QKeySequence wanted(QKeyCombination(mods, Qt::Key(latin)));
    for (QAction *a : m_ordered) {
        if (a->isEnabled() && a->shortcuts().contains(wanted))
            return a;
    }
    return nullptr;
}

bool ActionCollection::latinAccessKey(QObject *receiver, QKeyEvent &event)
{
    // A Latin layout types a Latin letter on the key that carries the
    // Russian letter of an access key; the menus take it as that letter, as
    // the shortcuts take a Russian layout's letters as Latin ones.
    const Qt::KeyboardModifiers mods = event.modifiers()
        & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (mods & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (auto *menu = qobject_cast<QMenu *>(receiver)) {
        QWidget *owner = menu;
        while (qobject_cast<QMenu *>(owner))
            owner = owner->parentWidget(); // a submenu's parent is its menu
        if (event.type() != QEvent::KeyPress || !owner || !anchoredIn(owner->window()))
            return false;
        return accessKeyInMenu(menu, event);
    }
    if (event.key() < Qt::Key_A || event.key() > Qt::Key_Z)
        return false;
    const int latin = latinKeyOf(event);
    const QChar letter = cyrillicLetterOnKey(latin ? latin : event.key());
    const QChar typed = QChar(char16_t(event.key()));

    // Alt with the key in the window, or the key alone in the menu bar's
    // keyboard mode (Alt pressed and released): the item of the menu bar.
    auto *widget = qobject_cast<QWidget *>(receiver);
    auto *inBar = qobject_cast<QMenuBar *>(receiver);
    if (!widget || (!(mods & Qt::AltModifier) && !inBar))
        return false;
    QMenuBar *bar = inBar;
    for (const QPointer<QWidget> &anchor : m_anchors) {
        if (!bar && anchor && anchor->window() == widget->window())
            bar = qobject_cast<QMenuBar *>(anchor.data());
    }
    if (!bar || !anchoredIn(widget->window()) || withAccessKey(bar->actions(), typed))
        return false;
    QAction *item = withAccessKey(bar->actions(), letter);
    if (!item)
        return false;
    event.accept();
    if (event.type() == QEvent::KeyPress)
        bar->setActiveAction(item);
    return true;
}

bool ActionCollection::accessKeyInMenu(QMenu *menu, QKeyEvent &event)
{
    // The letter of the key: a Latin one stands for the Russian letter on
    // its key unless an item of this menu has the Latin one.
    QChar letter;
    bool translated = false;
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        const QChar typed = QChar(char16_t(event.key()));
        if (!withAccessKey(menu->actions(), typed)) {
            const int latin = latinKeyOf(event);
            letter = cyrillicLetterOnKey(latin ? latin : event.key());
            translated = true;
        } else {
            letter = typed;
        }
    } else if (event.text().size() == 1 && event.text().at(0).isLetter()) {
        letter = event.text().at(0);
    }
    if (letter.isNull())
        return false;
    QList<QAction *> sharing;
    for (QAction *a : menu->actions()) {
        if (a == withAccessKey({ a }, letter))
            sharing.append(a);
    }
    // One item with a letter typed as it is: the menu's own handling, which
    // chooses it at once.
    if (sharing.isEmpty() || (sharing.size() == 1 && !translated))
        return false;
    event.accept();
    if (sharing.size() == 1) {
        QKeyEvent asLetter(QEvent::KeyPress, letter.toUpper().unicode(), event.modifiers(),
            event.nativeScanCode(), event.nativeVirtualKey(), event.nativeModifiers(),
            QString(letter), event.isAutoRepeat(), ushort(event.count()));
        QCoreApplication::sendEvent(menu, &asLetter);
        return true;
    }
    // Items that share the letter take turns and Enter chooses, as on the
    // platform this program comes from: the menu's cursor moves the way the
    // arrow keys move it, so that a submenu among them does not open (and
    // the same key cannot go on to choose an item in it, such as sending
    // mail).
    const qsizetype at = sharing.indexOf(menu->activeAction());
    QAction *target = sharing.at((at + 1) % sharing.size());
    for (qsizetype step = 0; step <= menu->actions().size() && menu->activeAction() != target;
         ++step) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &down);
    }
    return true;
}

bool ActionCollection::anchoredIn(QWidget *window) const
{
    for (const QPointer<QWidget> &anchor : m_anchors) {
        if (anchor && anchor->window() == window)
            return true;
    }
    return false;
}

} // namespace lexoria
