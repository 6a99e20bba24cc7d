/*
 * Hands the argument list and the GTK shell to the shared run function.
 */
#include "gtk/run_shell.h"
#include "shell/run.h"

int main(int argc, char** argv) { return quarn::run(&quarn::gtk::run_window_shell, {argv, argv + argc}); }
