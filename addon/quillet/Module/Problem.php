<?php

namespace Quillet\Module;

/**
 * The kind of a refusal, answered as "problem" beside "error" so that the client can
 * tell them apart (the volume's errno, the site manager's alert) without reading the
 * message, which is for people. A conflict of a save is no problem: it carries
 * "conflict" instead.
 */
final class Problem
{
    /** The member's role lacks the right. */
    const NOT_ALLOWED = 'not_allowed';
    /** A name or value the site does not take. */
    const INVALID = 'invalid';
    /** No such item, or none this member may see. */
    const NOT_FOUND = 'not_found';
    /** The session still owes its two-factor step: the control panel serves it nothing else. */
    const MFA_REQUIRED = 'mfa_required';
    /** The member or their address is banned. */
    const BANNED = 'banned';
    /** The member's role may not reach the Template Manager at all. */
    const NO_DESIGN_ACCESS = 'no_design_access';
    /** The request is larger than the site takes. */
    const TOO_LARGE = 'too_large';
}
