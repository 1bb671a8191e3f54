#include "printmessagehelper.h"
