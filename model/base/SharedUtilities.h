#pragma once

// The small shared pieces in one include: Base64, the value-reading rules for JSON
// answers and attribute texts, text re-encoding, URL texts, plain-text helpers and the
// system version. Each has a header of its own; include that where one is enough.
#include "model/base/Base64.h"
#include "model/base/Bytes.h"
#include "model/base/PlainText.h"
#include "model/base/SystemVersion.h"
#include "model/base/TextEncoding.h"
#include "model/base/URLText.h"
#include "model/base/ValueReading.h"
