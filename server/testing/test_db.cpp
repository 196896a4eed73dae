#include "server/testing/test_db.hpp"
