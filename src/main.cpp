#include "shell/run.h"

int main() { quarn::run(); }
