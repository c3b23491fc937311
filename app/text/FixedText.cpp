#include "app/text/FixedText.h"
