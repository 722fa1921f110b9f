// What the install and uninstall wizards share: the page titles, the picture, the page
// layout, the Back / Next / Cancel row and the keyboard.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <initializer_list>
#include <utility>

namespace vl::setup::wizard {

QLabel* Title(const QString& text);
// The picture at the side of the welcome and finish pages: the product's initials on blue
// (#1f5fa8, which tests look for).
QLabel* Picture();
// A page: the widgets one below the other, the picture beside them when asked.
QWidget* MakePage(std::initializer_list<QWidget*> widgets, bool picture = false);
// The controls' object names, the names the pages give them (tests find them by these).
void Name(std::initializer_list<std::pair<QWidget*, const char*>> widgets);
// The form: the pages above the Back, Next and Cancel row, fixed in size, centred on the
// screen; Enter is Next and Escape is Cancel while they are usable, as in a dialog.
void LayOut(QWidget* form, QWidget* pages, QPushButton* back, QPushButton* next, QPushButton* cancel);
// A red line for what went wrong.
QLabel* ErrorLine();

}  // namespace vl::setup::wizard
