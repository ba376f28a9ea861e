<?php

/**
 * Quillet: edit this site's templates, snippets and global variables as files on
 * your desktop. The add-on answers the Quillet client's commands inside the control
 * panel session of the member who logged in, with that member's rights.
 */
return [
    'author' => 'Fernwick',
    'author_url' => '',
    'name' => 'Quillet',
    'description' => 'Edit this site\'s templates, snippets and global variables as files with Quillet.',
    'version' => '1.1.0',
    'namespace' => 'Quillet',
    'settings_exist' => true,
];
