#pragma once

// A window as the program builds it, for the tests of its commands.

#include "ui/actioncollection.h"

#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QWidget>

namespace lexoria::testing {

// A window as the program builds it: menu bar, tool bar, a focusable pane.
struct Window
{
    QMainWindow main;
    ActionCollection actions { &main };
    QToolBar *toolBar = nullptr;
    QWidget *pane = nullptr;
    QList<Command> fired;

    Window()
    {
        actions.populateMenuBar(main.menuBar());
        toolBar = actions.createToolBar(&main);
        main.addToolBar(Qt::TopToolBarArea, toolBar);
        pane = new QWidget(&main);
        pane->setFocusPolicy(Qt::StrongFocus);
        main.setCentralWidget(pane);
        actions.setDispatcher([this](Command id) { fired.append(id); });
    }

    bool showAndFocus()
    {
        main.show();
        main.activateWindow();
        if (!QTest::qWaitForWindowActive(&main))
            return false;
        pane->setFocus();
        return pane->hasFocus();
    }
};

} // namespace lexoria::testing
