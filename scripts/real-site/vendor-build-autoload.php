<?php
/*
 * ExpressionEngine 7's system/ee/vendor-build/autoload.php for a site that scripts/real-site.sh
 * runs on Debian.
 *
 * EE's release build bundles its third-party libraries under the namespace prefix
 * ExpressionEngine\Dependency\ and its source archive leaves them out. Debian packages the
 * same libraries under their own names in /usr/share/php, so a class asked for under the
 * prefix is answered with an alias of Debian's class. Two need a class of their own:
 *
 *  - Dotenv: EE was built against phpdotenv 4, whose createImmutable() also called putenv();
 *    boot.php reads EE_INSTALL_MODE with getenv(). Debian's 5.x does that only in
 *    createUnsafeImmutable().
 *  - League\Flysystem\Cached (a package Debian does not have): EE wraps every filesystem
 *    adapter in a CachedAdapter over a Storage\Memory. A pass-through adapter does the same
 *    work without the cache.
 *  - OTPHP (not in Debian either): EE's two-factor login checks a code with
 *    TOTP::create($base32Secret)->verify($code). The few methods it calls are below: RFC
 *    6238's codes of six digits, HMAC-SHA1 over 30-second periods, the current one only,
 *    as OTPHP's verify() without leeway.
 */

namespace {
    // Debian's autoloaders of the libraries EE uses; those for multi-factor login
    // (BaconQrCode, DASPRiD\Enum, ParagonIE\ConstantTime) only when installed.
    foreach ([
        'Dotenv/autoload.php',
        'League/Flysystem/autoload.php',
        'League/MimeTypeDetection/autoload.php',
        'Bacon/BaconQrCode/autoload.php',
        'DASPRiD/Enum/autoload.php',
        'ParagonIE/ConstantTime/autoload.php',
    ] as $quillet_autoload) {
        if (is_file('/usr/share/php/' . $quillet_autoload)) {
            require_once '/usr/share/php/' . $quillet_autoload;
        }
    }
    unset($quillet_autoload);

    spl_autoload_register(function ($class) {
        $prefix = 'ExpressionEngine\\Dependency\\';
        if (strncmp($class, $prefix, strlen($prefix)) !== 0) {
            return;
        }
        $original = substr($class, strlen($prefix));
        if (!class_exists($original) && !interface_exists($original) && !trait_exists($original)) {
            return;
        }
        class_alias($original, $class);
        // A parameter typed with a prefixed interface or parent class is checked without
        // loading it: name the ancestors under the prefix as well.
        foreach (array_merge(class_parents($original), class_implements($original)) as $ancestor) {
            $alias = $prefix . $ancestor;
            if (!class_exists($alias, false) && !interface_exists($alias, false)) {
                class_alias($ancestor, $alias);
            }
        }
    });
}

namespace ExpressionEngine\Dependency\Dotenv {
    final class Dotenv
    {
        public static function createImmutable($paths, $names = null, bool $shortCircuit = true, ?string $fileEncoding = null)
        {
            return \Dotenv\Dotenv::createUnsafeImmutable($paths, $names, $shortCircuit, $fileEncoding);
        }

        public static function __callStatic($name, $arguments)
        {
            return \Dotenv\Dotenv::$name(...$arguments);
        }
    }
}

namespace ExpressionEngine\Dependency\League\Flysystem\Cached\Storage {
    // Holds nothing: the adapter beside it does not cache.
    class Memory
    {
    }
}

namespace ExpressionEngine\Dependency\League\Flysystem\Cached {
    use League\Flysystem\AdapterInterface;
    use League\Flysystem\Config;

    class CachedAdapter implements AdapterInterface
    {
        private $adapter;
        private $cache;

        public function __construct(AdapterInterface $adapter, $cache)
        {
            $this->adapter = $adapter;
            $this->cache = $cache;
        }

        public function getAdapter()
        {
            return $this->adapter;
        }

        public function getCache()
        {
            return $this->cache;
        }

        // EE asks the wrapped adapter for its path prefix through the wrapper.
        public function __call($name, $arguments)
        {
            return $this->adapter->$name(...$arguments);
        }

        public function write($path, $contents, Config $config)
        {
            return $this->adapter->write($path, $contents, $config);
        }

        public function writeStream($path, $resource, Config $config)
        {
            return $this->adapter->writeStream($path, $resource, $config);
        }

        public function update($path, $contents, Config $config)
        {
            return $this->adapter->update($path, $contents, $config);
        }

        public function updateStream($path, $resource, Config $config)
        {
            return $this->adapter->updateStream($path, $resource, $config);
        }

        public function rename($path, $newpath)
        {
            return $this->adapter->rename($path, $newpath);
        }

        public function copy($path, $newpath)
        {
            return $this->adapter->copy($path, $newpath);
        }

        public function delete($path)
        {
            return $this->adapter->delete($path);
        }

        public function deleteDir($dirname)
        {
            return $this->adapter->deleteDir($dirname);
        }

        public function createDir($dirname, Config $config)
        {
            return $this->adapter->createDir($dirname, $config);
        }

        public function setVisibility($path, $visibility)
        {
            return $this->adapter->setVisibility($path, $visibility);
        }

        public function has($path)
        {
            return $this->adapter->has($path);
        }

        public function read($path)
        {
            return $this->adapter->read($path);
        }

        public function readStream($path)
        {
            return $this->adapter->readStream($path);
        }

        public function listContents($directory = '', $recursive = false)
        {
            return $this->adapter->listContents($directory, $recursive);
        }

        public function getMetadata($path)
        {
            return $this->adapter->getMetadata($path);
        }

        public function getSize($path)
        {
            return $this->adapter->getSize($path);
        }

        public function getMimetype($path)
        {
            return $this->adapter->getMimetype($path);
        }

        public function getTimestamp($path)
        {
            return $this->adapter->getTimestamp($path);
        }

        public function getVisibility($path)
        {
            return $this->adapter->getVisibility($path);
        }
    }
}

namespace ExpressionEngine\Dependency\OTPHP {
    final class TOTP
    {
        private const PERIOD = 30;
        private const DIGITS = 6;

        private $secret;
        private $issuer = '';
        private $label = '';

        private function __construct($secret)
        {
            $this->secret = (string) $secret;
        }

        public static function create($secret = null)
        {
            return new self($secret === null ? self::base32(random_bytes(20)) : $secret);
        }

        public function setIssuer($issuer)
        {
            $this->issuer = (string) $issuer;
        }

        public function setLabel($label)
        {
            $this->label = (string) $label;
        }

        public function getProvisioningUri()
        {
            return 'otpauth://totp/' . rawurlencode($this->issuer . ':' . $this->label)
                . '?secret=' . rtrim($this->secret, '=') . '&issuer=' . rawurlencode($this->issuer);
        }

        public function now()
        {
            return $this->at(time());
        }

        public function at($timestamp)
        {
            $counter = pack('J', intdiv((int) $timestamp, self::PERIOD));
            $hash = hash_hmac('sha1', $counter, self::unbase32($this->secret), true);
            $offset = ord($hash[19]) & 0x0F;
            $number = ((ord($hash[$offset]) & 0x7F) << 24) | (ord($hash[$offset + 1]) << 16)
                | (ord($hash[$offset + 2]) << 8) | ord($hash[$offset + 3]);
            return str_pad((string) ($number % (10 ** self::DIGITS)), self::DIGITS, '0', STR_PAD_LEFT);
        }

        public function verify($otp, $timestamp = null, $leeway = null)
        {
            return hash_equals($this->at($timestamp === null ? time() : $timestamp), (string) $otp);
        }

        private static function base32($bytes)
        {
            $alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
            $bits = '';
            foreach (str_split((string) $bytes) as $byte) {
                $bits .= str_pad(decbin(ord($byte)), 8, '0', STR_PAD_LEFT);
            }
            $text = '';
            foreach (str_split($bits, 5) as $chunk) {
                $text .= $alphabet[bindec(str_pad($chunk, 5, '0'))];
            }
            return $text;
        }

        private static function unbase32($text)
        {
            $alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
            $bits = '';
            foreach (str_split(rtrim(strtoupper((string) $text), '=')) as $char) {
                $value = strpos($alphabet, $char);
                if ($value !== false) {
                    $bits .= str_pad(decbin($value), 5, '0', STR_PAD_LEFT);
                }
            }
            $bytes = '';
            foreach (str_split($bits, 8) as $byte) {
                if (strlen($byte) === 8) {
                    $bytes .= chr(bindec($byte));
                }
            }
            return $bytes;
        }
    }
}
