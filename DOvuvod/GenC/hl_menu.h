// The framework's own menus: the table of 1520 menus (1519 the pop-up list),
// menu-bar and item layout, drawing of the open menu, the menu text file.
#pragma once

#include <string>

// The menu table's size, and the menu that the pop-up list widget fills.
const int menu_table_size = 1520;
const int menu_popup_list = 1519;

extern float m_x1, m_y1, m_x2, m_y2;  // box of the open menu's items

void VIDARU_clear_menus(int all);
void VIDARU_clear_menu(int m);
void VIDARU_clear_items(int m);
void VIDARU_create_menu(int m, int parent_code, std::string name);
void VIDARU_append_menu(int m, int k, int code, std::string text, int plain);
void VIDARU_remove_menu_item(int m, int k);
float menu_dx(std::string text);
void standard_gui();
void VIDARU_read_menus(std::string folder, std::string file);
void char_string_to_int_string(std::string* text);
int accept_menu(int m);
int accept_item(int code);
int has_optionkey();
int has_shiftkey();
int has_capslock();
// Mouse position from window pixels (top-left origin) into the current dialog's units.
void VIDARU_load_mxy(void* window, int x, int y);
