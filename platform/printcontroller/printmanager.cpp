#include "printmanager.h"
