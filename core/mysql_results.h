#pragma once

#include <mysql.h>

namespace zormina {

// Frees every result of the last statement, so that the session takes the next one.
inline void dropResults(MYSQL* h) {
    do {
        if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    } while (mysql_next_result(h) == 0);
}

}  // namespace zormina
