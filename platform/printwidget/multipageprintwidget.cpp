#include "multipageprintwidget.h"
