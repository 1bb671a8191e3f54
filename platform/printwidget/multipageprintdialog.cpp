#include "multipageprintdialog.h"
