#include "DesignExport.h"
