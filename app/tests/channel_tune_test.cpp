// The channel service: the tune, its source switch and the channel-switch window.
#include <gtest/gtest.h>

#include "APP_channel.h"
#include "app_services_fake.h"
#include "platform/clock.h"
#include "toolkit_double.h"
