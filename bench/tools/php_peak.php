<?php
// Prepended to every request of the benchmark's site (scripts/real-site.sh with
// QUILLET_REAL_PHP_ARGS="-d auto_prepend_file=..."): when a request ends, one line
// "METHOD URI<TAB>peak bytes<TAB>ms" goes to the file named by QUILLET_PHP_PEAK_LOG.
$quilletPeakStart = microtime(true);
register_shutdown_function(function () use ($quilletPeakStart) {
    $log = getenv('QUILLET_PHP_PEAK_LOG');
    if (!$log) {
        return;
    }
    $line = ($_SERVER['REQUEST_METHOD'] ?? '') . ' ' . ($_SERVER['REQUEST_URI'] ?? '') . "\t"
        . memory_get_peak_usage() . "\t" . round((microtime(true) - $quilletPeakStart) * 1000, 1) . "\n";
    file_put_contents($log, $line, FILE_APPEND | LOCK_EX);
});
