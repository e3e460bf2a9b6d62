#include "DeliverySplit.h"
