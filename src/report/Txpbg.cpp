#include "Txpbg.h"
