#pragma once

// The service-access toolkit in one include: web calls, header strings, placeholders, helpers.
#include "services/HeaderString.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "services/Placeholders.h"
#include "services/RestCall.h"
#include "services/TextHelpers.h"
