#include "platform/gtk/run_shell.h"
#include "shell/run.h"

int main() { quarn::run(&quarn::platform::gtk::run_window_shell); }
