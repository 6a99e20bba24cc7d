#include "gtk/run_shell.h"
#include "shell/run.h"

int main() { quarn::run(&quarn::gtk::run_window_shell); }
