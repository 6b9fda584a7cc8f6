#ifndef FIXTURE_MENU_H
#define FIXTURE_MENU_H
#endif
