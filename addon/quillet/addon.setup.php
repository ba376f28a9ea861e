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
    'version' => '1.2.0',
    'namespace' => 'Quillet',
    'settings_exist' => true,
    // What the Add-Ons page of ExpressionEngine 7 holds a site to before it installs the
    // add-on (6 does not look): the releases it is tested with, PHP as Debian 12 ships it
    // (8.2) and ExpressionEngine 6.4.17 and 7.5.1, the oldest of them.
    'requires' => [
        'php' => '8.2.0',
        'ee' => '6.4.17',
    ],
];
