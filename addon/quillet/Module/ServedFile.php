<?php

namespace Quillet\Module;

/**
 * The file ExpressionEngine keeps of a template, snippet or global variable where the
 * site saves them as files ($config['save_tmpl_files']). Its front end serves the file
 * whenever it exists, not the database's text, and the models write it without telling
 * whether the write worked: a full disk leaves it cut short or empty, a folder that is
 * not writable leaves the earlier text. So a save checks the file afterwards, and puts
 * it back as it was when it does not hold the saved text.
 */
final class ServedFile
{
    /** @var string */
    private $path;
    /** @var bool */
    private $existed;
    /** @var string the item's text before the save, which the site holds again if it fails */
    private $text;
    /** @var int|false */
    private $mtime = false;

    /**
     * The item's file before a save of the item that holds $text; null when the site
     * keeps no file of it.
     */
    public static function before($path, $text)
    {
        if (!is_string($path) || $path === '') {
            return null;
        }
        $file = new self();
        $file->path = $path;
        $file->text = (string) $text;
        clearstatcache(true, $path);
        $file->existed = is_file($path);
        if ($file->existed) {
            $file->mtime = @filemtime($path);
        }
        return $file;
    }

    /**
     * Why the front end would not serve $text after the save, or null when it would: the
     * file holds exactly $text, or there is none and the database's text is served.
     */
    public function problem($text)
    {
        clearstatcache(true, $this->path);
        if (!file_exists($this->path)) {
            return null;
        }
        // One byte more than the text tells a longer file from the text.
        $held = @file_get_contents($this->path, false, null, 0, strlen($text) + 1);
        if ($held === $text) {
            return null;
        }
        return Text::get('file_not_written', $this->shownPath(), $this->reason(strlen($text)));
    }

    /**
     * Puts the file back as it was before the save: the item's earlier text written
     * back (the text its database holds again), or, when that fails, the file removed,
     * so that the front end serves the database's text. Says what was done, as the end
     * of a message.
     */
    public function restore()
    {
        clearstatcache(true, $this->path);
        if (!$this->existed) {
            if (!file_exists($this->path)) {
                return Text::get('file_restored_gone');
            }
            if (@unlink($this->path)) {
                return Text::get('file_removed_left');
            }
            return Text::get('file_left');
        }
        if ($this->holds($this->text) || (@file_put_contents($this->path, $this->text, LOCK_EX) === strlen($this->text)
            && $this->holds($this->text))) {
            if ($this->mtime !== false) {
                // As it was, so that ExpressionEngine does not take the file for newer
                // than the database.
                @touch($this->path, $this->mtime);
            }
            return Text::get('file_restored');
        }
        if (@unlink($this->path)) {
            return Text::get('file_removed');
        }
        return Text::get('file_stuck');
    }

    /**
     * The file as the site's owner finds it in the site's templates folder
     * ("default_site/about.group/index.html"): no answer names a path of the server.
     */
    private function shownPath()
    {
        $base = defined('PATH_TMPL') ? (string) PATH_TMPL : '';
        if ($base !== '' && strncmp($this->path, $base, strlen($base)) === 0) {
            return ltrim(substr($this->path, strlen($base)), '/');
        }
        return basename(dirname($this->path)) . '/' . basename($this->path);
    }

    private function holds($bytes)
    {
        clearstatcache(true, $this->path);
        return @file_get_contents($this->path, false, null, 0, strlen($bytes) + 1) === $bytes;
    }

    /** Why a write of $length bytes did not reach the file. */
    private function reason($length)
    {
        $folder = dirname($this->path);
        if (!is_writable($folder) || (is_file($this->path) && !is_writable($this->path))) {
            return Text::get('file_not_writable');
        }
        $free = @disk_free_space($folder);
        if ($free !== false && $free < $length) {
            return Text::get('file_disk_full');
        }
        return Text::get('file_not_holding');
    }
}
