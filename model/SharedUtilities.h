#pragma once

// The small shared pieces in one include: Base64, the value-reading rules for JSON
// answers and attribute texts, text re-encoding, URL texts, plain-text helpers and the
// system version. Each has a header of its own; include that where one is enough.
#include "Base64.h"
#include "Bytes.h"
#include "PlainText.h"
#include "SystemVersion.h"
#include "TextEncoding.h"
#include "URLText.h"
#include "ValueReading.h"
