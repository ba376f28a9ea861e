<?php

namespace Quillet\Module;

/**
 * A command that cannot be carried out: its kind (Problem, or null for a conflict), and
 * the message the client shows. Thrown by the command handlers and caught by the
 * dispatcher, which answers "success" false; it never leaves the add-on. A refusal may
 * carry more of the answer: a save that built on a text the site no longer holds answers
 * "conflict" and the item's record.
 */
final class Refusal extends \RuntimeException
{
    /** @var string|null */
    private $problem;
    /** @var array answer members beside "success", "error" and "problem" */
    private $members;

    public function __construct($problem, $message, array $members = [])
    {
        parent::__construct($message);
        $this->problem = $problem;
        $this->members = $members;
    }

    public function problem()
    {
        return $this->problem;
    }

    public function members()
    {
        return $this->members;
    }
}
