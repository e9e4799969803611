// Orvane::Hostname: the server's host name, the same functions as
// Orvane::Sys::Hostname under the shorter name.
#pragma once

#include "Orvane/Sys/Hostname.hpp"
