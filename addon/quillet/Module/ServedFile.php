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
        return sprintf('its file %s could not be written (%s).', $this->path, $this->reason(strlen($text)));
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
                return 'The site serves the text it had before.';
            }
            if (@unlink($this->path)) {
                return 'The file it left was removed: the site serves the text it had before.';
            }
            return 'The file it left could not be removed: the site serves that file until it is.';
        }
        if ($this->holds($this->text) || (@file_put_contents($this->path, $this->text, LOCK_EX) === strlen($this->text)
            && $this->holds($this->text))) {
            if ($this->mtime !== false) {
                // As it was, so that ExpressionEngine does not take the file for newer
                // than the database.
                @touch($this->path, $this->mtime);
            }
            return 'The file holds its earlier text again, which the site serves.';
        }
        if (@unlink($this->path)) {
            return 'Its earlier text could not be written back either, so the file was removed: the site serves the text kept in its database.';
        }
        return 'Its earlier text could neither be written back nor the file removed: the site serves what the file holds now until it is repaired.';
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
            return 'it is not writable';
        }
        $free = @disk_free_space($folder);
        if ($free !== false && $free < $length) {
            return 'the disk is full';
        }
        return 'it does not hold the saved text';
    }
}
