#include "shell/app.h"

AppState app;
