#pragma once

// The plain-text tooltip helper lives in core so that item models without widgets use it too.
#include "core/PlainToolTip.h"
