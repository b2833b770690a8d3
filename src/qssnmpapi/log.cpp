// The diagnostic log (implementation pending).
