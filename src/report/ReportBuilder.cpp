#include "ReportBuilder.h"
